// The popup menu end to end: opened with a real right click or the Menu key and driven with the
// keyboard. With no item selected, Down selects the first item and Right opens a submenu with its
// first item selected. The menu while idle: Convert Files..., Quality, Options, About, Exit; while
// converting "Cancel" comes first.

#include <QDir>
#include <QFileInfo>

#include "ProgramFixture.h"

namespace e2e {
namespace {

const QString kDown = QStringLiteral("Down");
const QString kRight = QStringLiteral("Right");
const QString kReturn = QStringLiteral("Return");

using Menu = ProgramTest;

// The items marked in the menu, as the program records them each time the menu opens: the last
// record from `from` on.
QStringList markedItems(const QStringList& traceLines, qsizetype from) {
    const QString prefix = Traced(quaddle::trace::kMenuMarks);
    for (qsizetype i = traceLines.size() - 1; i >= from; --i) {
        if (traceLines[i].startsWith(prefix)) {
            return traceLines[i].mid(prefix.size()).split(QStringLiteral(", "));
        }
    }
    return {};
}

TEST_F(Menu, ChosenPresetIsSavedAtExitAndMarkedAfterARestart) {
    auto window = startProgram();
    ASSERT_TRUE(window);
    ASSERT_TRUE(openMenu(*window));
    // Quality > ABR > ABR 192
    x_.keys({kDown, kDown, kRight, kDown, kRight, kDown, kDown, kReturn});
    ASSERT_TRUE(waitForMenuClosed(*window));
    // Exit
    ASSERT_TRUE(openMenu(*window));
    x_.keys({kDown, kDown, kDown, kDown, kDown, kReturn});
    ASSERT_TRUE(waitForProgramExit());
    EXPECT_EQ(program()->exitStatus(), 0);
    EXPECT_EQ(iniValue(QStringLiteral("Switches")), QStringLiteral("--alt-preset 192"));

    const qsizetype firstRun = traceLines().size();
    window = startProgram();
    ASSERT_TRUE(window);
    ASSERT_TRUE(openMenu(*window));
    ASSERT_TRUE(waitUntil([&] { return !markedItems(traceLines(), firstRun).isEmpty(); }, 30s))
        << traceLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(markedItems(traceLines(), firstRun).contains(QStringLiteral("ABR 192")))
        << traceLines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(Menu, DeleteSourceFilesAnsweredNoTrashesTheConvertedSources) {
    useLoggingEncoder(Gate::Open);
    const QString a = makeWav(QStringLiteral("a.wav"));
    const QString b = makeWav(QStringLiteral("b.wav"));
    const auto window = startProgram();
    ASSERT_TRUE(window);
    ASSERT_TRUE(openMenu(*window));
    // Options > Preferences > Delete Source Files
    x_.keys({kDown, kDown, kDown, kRight, kDown, kRight, kDown, kDown, kReturn});
    ASSERT_TRUE(waitForMenuClosed(*window));

    ASSERT_TRUE(dropFiles({a, b}, *window));
    const auto question =
        x_.waitForWindow(nameIs(QStringLiteral("Warning - Source Files Will Be Deleted")));
    ASSERT_TRUE(question) << "no question at the drop";
    x_.keys({QStringLiteral("alt+n")});

    ASSERT_TRUE(waitForRuns({QStringLiteral("a.wav"), QStringLiteral("b.wav")}));
    EXPECT_TRUE(nonEmptyFile(workFile(QStringLiteral("a.mp3"))));
    EXPECT_TRUE(nonEmptyFile(workFile(QStringLiteral("b.mp3"))));
    const QDir trash(trashFiles());
    EXPECT_TRUE(waitUntil(
        [&] {
            return trash.exists(QStringLiteral("a.wav")) && trash.exists(QStringLiteral("b.wav"));
        },
        30s))
        << "trash holds: " << trash.entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(b));
}

TEST_F(Menu, CancelDuringATwoFileBatchLeavesTheSecondFileUnconverted) {
    useLoggingEncoder(Gate::Closed);
    const QString a = makeWav(QStringLiteral("a.wav"));
    const QString b = makeWav(QStringLiteral("b.wav"));
    const auto window = startProgram();
    ASSERT_TRUE(window);
    ASSERT_TRUE(dropFiles({a, b}, *window));
    ASSERT_TRUE(waitForStart(QStringLiteral("a.wav")));
    // The run's console is shown once the run has started; the menu is opened after that.
    ASSERT_TRUE(x_.waitForWindow(nameIs(QStringLiteral("a.wav - 1 of 2 - Quaddle"))));

    ASSERT_TRUE(openMenu(*window));
    x_.keys({kDown, kReturn});  // Cancel
    ASSERT_TRUE(waitForMenuClosed(*window));
    openGate();

    ASSERT_TRUE(waitForRuns({QStringLiteral("a.wav")}));
    // Once the drop handler has returned, no run of this drop can start any more.
    ASSERT_TRUE(
        waitUntil([&] { return traceLines().contains(Traced(quaddle::trace::kBatchEnded)); }, 60s))
        << traceLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(startedRuns(), QStringList{QStringLiteral("a.wav")});
    EXPECT_TRUE(nonEmptyFile(workFile(QStringLiteral("a.mp3"))));
    EXPECT_FALSE(QFileInfo::exists(workFile(QStringLiteral("b.mp3"))));
    EXPECT_EQ(lastLook(), Traced(quaddle::trace::kIdle));
    // What Cancel left is listed.
    EXPECT_TRUE(traceLines().contains(Traced(quaddle::trace::kProblem) + b +
                                      QStringLiteral(": Cancel ended the batch before this file.")))
        << traceLines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(Menu, ConvertFilesFromTheKeyboardConvertsTheChosenFilesAsADrop) {
    useLoggingEncoder(Gate::Open);
    makeWav(QStringLiteral("a.wav"));
    makeWav(QStringLiteral("b.wav"));
    const auto window = startProgram();
    ASSERT_TRUE(window);
    // Focused as from a task bar; then the Menu key and the item's access key.
    x_.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window->id});
    x_.keys({QStringLiteral("Menu"), QStringLiteral("f")});
    const auto dialog = x_.waitForWindow(nameIs(QStringLiteral("Convert Files")));
    ASSERT_TRUE(dialog) << "no file dialog";
    // It opens in the folder the program was started in, the work folder; the file name field
    // has the focus and takes several names.
    x_.xdotool({QStringLiteral("type"), QStringLiteral("\"a.wav\" \"b.wav\"")});
    x_.keys({kReturn});
    ASSERT_TRUE(x_.waitForNoWindow(nameIs(QStringLiteral("Convert Files"))));

    ASSERT_TRUE(waitForRuns({QStringLiteral("a.wav"), QStringLiteral("b.wav")}));
    EXPECT_EQ(startedRuns(), (QStringList{QStringLiteral("a.wav"), QStringLiteral("b.wav")}));
    EXPECT_TRUE(nonEmptyFile(workFile(QStringLiteral("a.mp3"))));
    EXPECT_TRUE(nonEmptyFile(workFile(QStringLiteral("b.mp3"))));
}

}  // namespace
}  // namespace e2e
