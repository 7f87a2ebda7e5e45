#include "FileDrop.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

namespace quaddle {
namespace {

using namespace Qt::StringLiterals;

// A widget that records every event that reaches it.
class Target : public QWidget {
public:
    struct Seen {
        QEvent::Type type;
        QPointF position;
        Qt::MouseButton button = Qt::NoButton;
    };
    QList<Seen> seen;

    bool Saw(QEvent::Type type) const {
        return std::any_of(seen.begin(), seen.end(),
                           [type](const Seen& s) { return s.type == type; });
    }

protected:
    bool event(QEvent* event) override {
        Seen s{event->type(), {}, Qt::NoButton};
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            s.position = mouse->position();
            s.button = mouse->button();
        }
        seen.append(s);
        return QWidget::event(event);
    }
};

// Paths as the component hands them on: the file system's bytes.
QList<QByteArray> Bytes(const QStringList& paths) {
    QList<QByteArray> bytes;
    for (const QString& path : paths) {
        bytes.append(QFile::encodeName(path));
    }
    return bytes;
}

std::unique_ptr<QMimeData> FileData(const QStringList& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls.append(QUrl::fromLocalFile(path));
    }
    data->setUrls(urls);
    return data;
}

struct DropOutcome {
    bool enterAccepted = false;
    bool dropAccepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// Plays one drag over `target` as the window system would: enter, move, drop.
DropOutcome SendDrop(QWidget* target, const QMimeData& data, QPoint point = {10, 20}) {
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    DropOutcome outcome;
    QDragEnterEvent enter(point, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    outcome.enterAccepted = enter.isAccepted();
    QDragMoveEvent move(point, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(point), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    outcome.dropAccepted = drop.isAccepted();
    outcome.action = drop.dropAction();
    return outcome;
}

DropOutcome SendFiles(QWidget* target, const QStringList& paths, QPoint point = {10, 20}) {
    return SendDrop(target, *FileData(paths), point);
}

// Runs the event loop until `done` holds or five seconds have passed.
bool WaitFor(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 5000);
}

// Lets every queued call run.
void Settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

struct Recorder {
    int drops = 0;
    QList<QList<QByteArray>> lists;
    QList<int> counts;

    void Connect(TFileDrop& fd) {
        QObject::connect(&fd, &TFileDrop::OnDrop, &fd,
                         [this](TFileDrop* sender, const QList<QByteArray>& files) {
                             ++drops;
                             // The drop's list comes with the drop.
                             EXPECT_EQ(files, sender->Files());
                             lists.append(sender->Files());
                             counts.append(sender->FileCount());
                         });
    }
};

TEST(FileDropTest, ThreeFilesArriveInOrderWithOneOnDropAfterTheDropIsAnswered) {
    Target control;
    TFileDrop fd;
    Recorder recorder;
    recorder.Connect(fd);
    fd.SetDropControl(&control);
    const QStringList paths{u"/music/b.wav"_s, u"/music/a.wav"_s, u"/other dir/c.WAV"_s};

    const DropOutcome outcome = SendFiles(&control, paths, {33, 44});

    EXPECT_TRUE(outcome.enterAccepted);
    EXPECT_TRUE(outcome.dropAccepted);
    EXPECT_EQ(outcome.action, Qt::CopyAction);
    // The source has its answer before anything of the drop is handed on.
    EXPECT_EQ(recorder.drops, 0);
    EXPECT_TRUE(fd.Files().isEmpty());

    ASSERT_TRUE(WaitFor([&] { return recorder.drops > 0; }));
    Settle();
    EXPECT_EQ(recorder.drops, 1);
    EXPECT_EQ(recorder.lists.first(), Bytes(paths));
    EXPECT_EQ(recorder.counts.first(), 3);
    EXPECT_EQ(fd.Files(), Bytes(paths));
    EXPECT_EQ(fd.FileCount(), 3);
    EXPECT_EQ(fd.DropPoint(), QPoint(33, 44));
    // The drop was handled entirely by the component.
    EXPECT_FALSE(control.Saw(QEvent::Drop));
}

TEST(FileDropTest, EachDropReplacesTheList) {
    Target control;
    TFileDrop fd;
    Recorder recorder;
    recorder.Connect(fd);
    fd.SetDropControl(&control);

    SendFiles(&control, {u"/a/1.wav"_s, u"/a/2.wav"_s, u"/a/3.wav"_s});
    ASSERT_TRUE(WaitFor([&] { return recorder.drops == 1; }));
    SendFiles(&control, {u"/b/only.mp3"_s}, {1, 2});
    ASSERT_TRUE(WaitFor([&] { return recorder.drops == 2; }));

    EXPECT_EQ(fd.Files(), QList<QByteArray>{"/b/only.mp3"});
    EXPECT_EQ(fd.FileCount(), 1);
    EXPECT_EQ(fd.DropPoint(), QPoint(1, 2));
}

TEST(FileDropTest, ALongPathArrivesWhole) {
    Target control;
    TFileDrop fd;
    fd.SetDropControl(&control);
    QString path = u"/tmp/Ça va/"_s;
    while (path.toUtf8().size() < 3996) {
        path += u'x';
    }
    path += u".wav"_s;
    ASSERT_EQ(path.toUtf8().size(), 4000);

    SendFiles(&control, {path, u"/short.wav"_s});

    ASSERT_TRUE(WaitFor([&] { return fd.FileCount() == 2; }));
    EXPECT_EQ(fd.Files(), Bytes({path, u"/short.wav"_s}));
}

TEST(FileDropTest, PathsArriveAsTheBytesTheSourceNamed) {
    Target control;
    TFileDrop fd;
    fd.SetDropControl(&control);
    // As a file manager sends them: each name's bytes percent-encoded, UTF-8 or not.
    QMimeData data;
    data.setData(u"text/uri-list"_s,
                 "file:///m/a%FF.wav\r\n"
                 "file:///m/a%EF%BF%BD.wav\r\n"
                 "file:///m/caf%C3%A9%20%23%25%3B.wav\r\n"
                 "file://localhost/m/b.wav\r\n");

    SendDrop(&control, data);

    ASSERT_TRUE(WaitFor([&] { return fd.FileCount() == 4; }));
    // The byte that is no UTF-8 stays itself, so its look-alike (U+FFFD in UTF-8) is not taken.
    EXPECT_EQ(fd.Files(), (QList<QByteArray>{"/m/a\xFF.wav", "/m/a\xEF\xBF\xBD.wav",
                                             "/m/caf\xC3\xA9 #%;.wav", "/m/b.wav"}));
}

TEST(FileDropTest, EnableDropIsIgnoredUntilAttachingTurnsDropsOn) {
    Target control;
    TFileDrop fd;
    EXPECT_FALSE(fd.EnableDrop());

    fd.SetEnableDrop(true);
    EXPECT_FALSE(fd.EnableDrop());
    fd.SetEnableDrop(false);
    EXPECT_FALSE(control.acceptDrops());

    fd.SetDropControl(&control);
    EXPECT_TRUE(fd.EnableDrop());
    EXPECT_TRUE(control.acceptDrops());
    EXPECT_EQ(fd.DropControl(), &control);

    // Turned off while attached, the control takes no drops and the component handles none.
    fd.SetEnableDrop(false);
    EXPECT_FALSE(control.acceptDrops());
    EXPECT_FALSE(SendFiles(&control, {u"/x.wav"_s}).dropAccepted);
    Settle();
    EXPECT_EQ(fd.FileCount(), 0);
}

TEST(FileDropTest, AttachingTheSameControlAgainDoesNothing) {
    Target control;
    TFileDrop fd;
    Recorder recorder;
    recorder.Connect(fd);
    fd.SetDropControl(&control);
    fd.SetDropControl(&control);

    SendFiles(&control, {u"/x.wav"_s});
    ASSERT_TRUE(WaitFor([&] { return recorder.drops > 0; }));
    Settle();
    EXPECT_EQ(recorder.drops, 1);

    // One detach is enough to leave the control with no filter at all: a drop that the
    // control takes by itself now reaches the control's own handling.
    fd.SetDropControl(nullptr);
    control.setAcceptDrops(true);
    SendFiles(&control, {u"/y.wav"_s});
    Settle();
    EXPECT_EQ(recorder.drops, 1);
    EXPECT_TRUE(control.Saw(QEvent::DragEnter));
}

TEST(FileDropTest, DetachingRestoresTheControlAndRefusesDrops) {
    Target control;
    auto fd = std::make_unique<TFileDrop>();
    Recorder recorder;
    recorder.Connect(*fd);
    fd->SetDropControl(&control);
    fd->SetDropControl(nullptr);

    EXPECT_EQ(fd->DropControl(), nullptr);
    EXPECT_FALSE(fd->EnableDrop());
    EXPECT_FALSE(control.acceptDrops());

    const DropOutcome outcome = SendFiles(&control, {u"/x.wav"_s});
    Settle();
    EXPECT_FALSE(outcome.enterAccepted);
    EXPECT_FALSE(outcome.dropAccepted);
    EXPECT_EQ(recorder.drops, 0);
    EXPECT_EQ(fd->FileCount(), 0);

    // The control's own drag handling is back: it sees the drag and leaves it unaccepted.
    control.setAcceptDrops(true);
    EXPECT_FALSE(SendFiles(&control, {u"/x.wav"_s}).dropAccepted);
    EXPECT_TRUE(control.Saw(QEvent::DragEnter));
    Settle();
    EXPECT_EQ(recorder.drops, 0);

    // Destroying a detached component leaves the control alone.
    fd.reset();
    EXPECT_TRUE(control.acceptDrops());
}

TEST(FileDropTest, EveryOtherEventReachesTheControlUnchanged) {
    Target control;
    TFileDrop fd;
    fd.SetDropControl(&control);

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 6), QPointF(105, 106), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&control, &press);
    const auto customType = static_cast<QEvent::Type>(QEvent::User + 7);
    QEvent custom(customType);
    QApplication::sendEvent(&control, &custom);
    QPaintEvent paint(QRect(0, 0, 4, 4));
    QApplication::sendEvent(&control, &paint);

    ASSERT_TRUE(control.Saw(QEvent::MouseButtonPress));
    for (const Target::Seen& s : control.seen) {
        if (s.type == QEvent::MouseButtonPress) {
            EXPECT_EQ(s.position, QPointF(5, 6));
            EXPECT_EQ(s.button, Qt::RightButton);
        }
    }
    EXPECT_TRUE(control.Saw(customType));
    EXPECT_TRUE(control.Saw(QEvent::Paint));
}

TEST(FileDropTest, ADropOnAChildArrivesInTheAttachedControlsCoordinates) {
    Target control;
    auto* child = new QWidget(&control);
    child->setGeometry(20, 30, 50, 50);
    TFileDrop fd;
    fd.SetDropControl(&control);

    EXPECT_TRUE(SendFiles(child, {u"/x.wav"_s}, {5, 6}).dropAccepted);

    ASSERT_TRUE(WaitFor([&] { return fd.FileCount() == 1; }));
    EXPECT_EQ(fd.DropPoint(), QPoint(25, 36));
}

TEST(FileDropTest, DragsOfAnythingButLocalFilesAreRefused) {
    Target control;
    TFileDrop fd;
    Recorder recorder;
    recorder.Connect(fd);
    fd.SetDropControl(&control);

    QMimeData text;
    text.setText(u"/music/a.wav"_s);
    QMimeData web;
    web.setUrls({QUrl(u"http://example.org/a.wav"_s)});
    QMimeData mixed;
    mixed.setUrls({QUrl::fromLocalFile(u"/music/a.wav"_s), QUrl(u"ftp://example.org/b.wav"_s)});
    QMimeData none;
    none.setUrls({});

    for (const QMimeData* data : {&text, &web, &mixed, &none}) {
        const DropOutcome outcome = SendDrop(&control, *data);
        EXPECT_FALSE(outcome.enterAccepted);
        EXPECT_FALSE(outcome.dropAccepted);
    }
    Settle();
    EXPECT_EQ(recorder.drops, 0);
    EXPECT_TRUE(fd.Files().isEmpty());
}

TEST(FileDropTest, ADropDuringARunningHandlerReplacesTheListBeforeItResumes) {
    Target control;
    TFileDrop fd;
    fd.SetDropControl(&control);
    const QStringList first{u"/a/1.wav"_s, u"/a/2.wav"_s};
    const QStringList second{u"/b/3.mp3"_s};
    QList<QByteArray> seenOnResume;
    QList<QList<QByteArray>> handled;

    QObject::connect(&fd, &TFileDrop::OnDrop, &fd, [&](TFileDrop* sender) {
        handled.append(sender->Files());
        if (handled.size() > 1) {
            return;
        }
        // The first batch waits in a nested loop, as it does for the encoder; a second drop
        // arrives meanwhile.
        QEventLoop wait;
        QTimer::singleShot(0, &control, [&] { SendFiles(&control, second); });
        QTimer::singleShot(10000, &wait, &QEventLoop::quit);
        QObject::connect(&fd, &TFileDrop::OnDrop, &wait, &QEventLoop::quit, Qt::QueuedConnection);
        wait.exec();
        seenOnResume = sender->Files();
    });

    SendFiles(&control, first);
    ASSERT_TRUE(WaitFor([&] { return !seenOnResume.isEmpty(); }));

    EXPECT_EQ(handled, (QList<QList<QByteArray>>{Bytes(first), Bytes(second)}));
    EXPECT_EQ(seenOnResume, Bytes(second));
    EXPECT_EQ(fd.FileCount(), 1);
}

TEST(FileDropTest, DestroyingTheComponentOrTheControlFirstIsSafe) {
    {
        // The component goes before its queued drop is handed on.
        Target control;
        auto fd = std::make_unique<TFileDrop>();
        fd->SetDropControl(&control);
        SendFiles(&control, {u"/x.wav"_s});
        fd.reset();
        Settle();
        EXPECT_FALSE(control.acceptDrops());
    }
    {
        // The control goes first; the drop already taken still arrives.
        auto control = std::make_unique<Target>();
        TFileDrop fd;
        fd.SetDropControl(control.get());
        SendFiles(control.get(), {u"/x.wav"_s});
        control.reset();
        EXPECT_EQ(fd.DropControl(), nullptr);
        EXPECT_FALSE(fd.EnableDrop());
        ASSERT_TRUE(WaitFor([&] { return fd.FileCount() == 1; }));
    }
    {
        // Owned by its control, the component goes with it.
        auto* control = new Target;
        auto* fd = new TFileDrop(control);
        fd->SetDropControl(control);
        delete control;
    }
}

}  // namespace
}  // namespace quaddle
