// The program as a screen reader meets it, through AT-SPI: what it reads of the drop window, the
// popup menu opened from the keyboard alone, the batch report's list, and the About box's links.

#include <QDir>
#include <QFile>

#include "Accessibility.h"

namespace e2e {
namespace {

const QString kDropWindowName = QStringLiteral("Quaddle: drop WAV or MP3 files here");

using Event = AccessibleEvents::Event;

class Accessibility : public AccessibleProgramTest {
protected:
    // Gives the drop window the focus, as a task bar or Alt+Tab does; true once a screen reader
    // sees it focused.
    bool focusDropWindow(const Window& window) {
        x_.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window.id});
        return waitUntil(
            [&] {
                const auto drop = waitForAccessibleWindow(kDropWindowName);
                return drop && drop->has(QStringLiteral("focused"));
            },
            30s);
    }
};

std::function<bool(const Event&)> focusOn(const QString& role, const QString& name) {
    return [role, name](const Event& e) {
        return e.type == QStringLiteral("object:state-changed:focused") && e.detail == 1 &&
               e.source.role == role && e.source.name == name;
    };
}

std::function<bool(const Event&)> popupMenu(bool shown) {
    return [shown](const Event& e) {
        return e.type == QStringLiteral("object:state-changed:showing") &&
               e.detail == (shown ? 1 : 0) && e.source.role == QStringLiteral("popup menu");
    };
}

// The items of a menu that a screen reader can reach, each as "name (keys)".
QStringList shownItems(const AccessibleNode& menu) {
    QStringList items;
    for (const AccessibleNode& item : menu.children) {
        if (item.has(QStringLiteral("showing"))) {
            items.append(item.name + QStringLiteral(" (") +
                         (item.actions.empty() ? QString() : item.actions.front().keys) +
                         QLatin1Char(')'));
        }
    }
    return items;
}

TEST_F(Accessibility, TheDropWindowIsNamedAndItsMenuOpensFromTheKeyboard) {
    const auto window = startProgram();
    ASSERT_TRUE(window);
    const auto drop = waitForAccessibleWindow(kDropWindowName);
    ASSERT_TRUE(drop) << "no window of that name";
    EXPECT_EQ(drop->role, QStringLiteral("frame"));
    EXPECT_TRUE(drop->description.contains(QStringLiteral("Shift+F10")))
        << drop->describe().toStdString();
    EXPECT_TRUE(drop->has(QStringLiteral("focusable")));
    EXPECT_TRUE(drop->hasAction(QStringLiteral("ShowMenu")));
    const AccessibleNode* picture =
        drop->find([](const AccessibleNode& node) { return node.role == QStringLiteral("image"); });
    ASSERT_NE(picture, nullptr) << drop->describe().toStdString();
    EXPECT_EQ(picture->name, QStringLiteral("Quaddle's picture"));
    EXPECT_FALSE(picture->description.isEmpty());
    EXPECT_TRUE(picture->hasAction(QStringLiteral("ShowMenu")));
    EXPECT_TRUE(
        drop->find(roleAndName(QStringLiteral("label"), QStringLiteral("Drop Files Here"))));

    const auto events = listenToEvents();
    ASSERT_TRUE(events);
    ASSERT_TRUE(focusDropWindow(*window));

    for (const QString& key : {QStringLiteral("Menu"), QStringLiteral("shift+F10")}) {
        const std::size_t from = events->heard().size();
        x_.keys({key});
        const auto opened = events->waitFor(popupMenu(true), from);
        ASSERT_TRUE(opened) << key.toStdString() << " opened no menu";
        // Idle: no Cancel; each item with its access key.
        EXPECT_EQ(shownItems(opened->source),
                  (QStringList{QStringLiteral("Convert Files... (Alt+F)"),
                               QStringLiteral("Quality (Alt+Q)"), QStringLiteral("Options (Alt+O)"),
                               QStringLiteral("About (Alt+A)"), QStringLiteral("Exit (Alt+x)")}))
            << opened->source.describe().toStdString();
        x_.keys({QStringLiteral("Down")});
        EXPECT_TRUE(events->waitFor(
            focusOn(QStringLiteral("menu item"), QStringLiteral("Convert Files...")), from));
        x_.keys({QStringLiteral("Escape")});
        ASSERT_TRUE(events->waitFor(popupMenu(false), from)) << key.toStdString();
        ASSERT_TRUE(waitForMenuClosed(*window));
    }
}

TEST_F(Accessibility, WhileFilesAreConvertedTheWindowSaysWhichFile) {
    useLoggingEncoder(Gate::Closed);
    const QString a = makeWav(QStringLiteral("a.wav"));
    const QString b = makeWav(QStringLiteral("b.wav"));
    const auto window = startProgram();
    ASSERT_TRUE(window);
    ASSERT_TRUE(dropFiles({a, b}, *window));
    ASSERT_TRUE(waitForStart(QStringLiteral("a.wav")));

    std::optional<AccessibleNode> drop;
    EXPECT_TRUE(waitUntil(
        [&] {
            drop = waitForAccessibleWindow(kDropWindowName);
            return drop && drop->description.startsWith(QStringLiteral("Converting a.wav"));
        },
        30s))
        << (drop ? drop->describe().toStdString() : std::string("no drop window"));
    openGate();
    ASSERT_TRUE(waitForRuns({QStringLiteral("a.wav"), QStringLiteral("b.wav")}));
}

TEST_F(Accessibility, TheBatchReportIsReadEntryByEntry) {
    const QString a = makeWav(QStringLiteral("a.wav"), 0.5);
    const QString notes = workFile(QStringLiteral("notes.txt"));
    ASSERT_TRUE(writeFile(notes, "not audio\n"));
    const auto window = startProgram();
    ASSERT_TRUE(window);
    ASSERT_TRUE(dropFiles({a, notes}, *window));

    // A file passed over opens the report by itself; its list is read entry by entry.
    const QString title = QStringLiteral("Quaddle - Batch Report: 1 converted, 1 skipped");
    const auto report = waitForAccessibleWindow(title, 60s);
    ASSERT_TRUE(report) << "no window named " << title.toStdString();
    const AccessibleNode* list =
        report->find(roleAndName(QStringLiteral("list"), QStringLiteral("Files of the batch")));
    ASSERT_NE(list, nullptr) << report->describe().toStdString();
    EXPECT_FALSE(list->description.isEmpty());
    QStringList entries;
    for (const AccessibleNode& item : list->children) {
        EXPECT_EQ(item.role, QStringLiteral("list item"));
        entries.append(item.name);
    }
    ASSERT_EQ(entries.size(), 2) << list->describe().toStdString();
    EXPECT_EQ(entries[0], a + QStringLiteral(", Converted: ") + workFile(QStringLiteral("a.mp3")));
    EXPECT_TRUE(entries[1].startsWith(notes + QStringLiteral(", Skipped: ")))
        << entries[1].toStdString();
}

TEST_F(Accessibility, TheAboutBoxLinksAreLinksThatEnterOpens) {
    // The desktop's handler of mail links, as a mail program registers itself: it notes each
    // address it is given.
    const QString opened = home() + QStringLiteral("/opened-links");
    const QString handler = home() + QStringLiteral("/open-link");
    {
        QFile script(handler);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$HOME/opened-links\"\n");
    }
    QFile::setPermissions(handler, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString applications = home() + QStringLiteral("/.local/share/applications");
    ASSERT_TRUE(QDir().mkpath(applications));
    ASSERT_TRUE(QDir().mkpath(home() + QStringLiteral("/.config")));
    {
        QFile entry(applications + QStringLiteral("/test-mail.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Test Mail\nExec=%1 "
                                   "%u\nMimeType=x-scheme-handler/mailto;\n")
                        .arg(handler)
                        .toUtf8());
        QFile defaults(home() + QStringLiteral("/.config/mimeapps.list"));
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
        defaults.write("[Default Applications]\nx-scheme-handler/mailto=test-mail.desktop\n");
    }

    const auto window = startProgram();
    ASSERT_TRUE(window);
    const auto events = listenToEvents();
    ASSERT_TRUE(events);
    ASSERT_TRUE(focusDropWindow(*window));
    // Menu key, then About by its access key.
    x_.keys({QStringLiteral("Menu")});
    ASSERT_TRUE(events->waitFor(popupMenu(true)));
    x_.keys({QStringLiteral("a")});
    ASSERT_TRUE(x_.waitForWindow(nameIs(QStringLiteral("About Quaddle"))));
    ASSERT_TRUE(events->waitFor(focusOn(QStringLiteral("push button"), QStringLiteral("OK"))));

    const auto box = waitForAccessibleWindow(QStringLiteral("About Quaddle"));
    ASSERT_TRUE(box);
    const struct {
        const char* name;
        const char* address;
    } links[] = {
        {"Nils Okafor", "mailto:nils.okafor@example.org"},
        {"L.A.M.E. HomePage", "http://lame.sourceforge.io"},
        {"Download L.A.M.E.", "http://sourceforge.net/projects/lame/files/lame/"},
        {"Lindenhof Software", "http://www.example.com/lindenhof/"},
        {"Riverside Audio Circle", "http://www.example.org/riverside-audio-circle/"},
    };
    for (const auto& link : links) {
        const AccessibleNode* node =
            box->find(roleAndName(QStringLiteral("link"), QString::fromUtf8(link.name)));
        ASSERT_NE(node, nullptr) << link.name << "\n" << box->describe().toStdString();
        EXPECT_EQ(node->description, QString::fromUtf8(link.address));
        EXPECT_TRUE(node->has(QStringLiteral("focusable"))) << link.name;
        EXPECT_TRUE(node->hasAction(QStringLiteral("Press"))) << link.name;
    }

    // Tab from OK reaches the first link, in reading order; Enter opens it.
    x_.keys({QStringLiteral("Tab")});
    ASSERT_TRUE(events->waitFor(focusOn(QStringLiteral("link"), QStringLiteral("Nils Okafor"))));
    x_.keys({QStringLiteral("Return")});
    EXPECT_TRUE(waitUntil(
        [&] {
            QFile f(opened);
            return f.open(QIODevice::ReadOnly) &&
                   f.readAll() == "mailto:nils.okafor@example.org?Subject=\n";
        },
        30s));
    // The box is still open: Enter on a link is no OK. Escape closes it.
    EXPECT_TRUE(x_.waitForWindow(nameIs(QStringLiteral("About Quaddle")), 1s));
    x_.keys({QStringLiteral("Escape")});
    EXPECT_TRUE(x_.waitForNoWindow(nameIs(QStringLiteral("About Quaddle"))));
}

}  // namespace
}  // namespace e2e
