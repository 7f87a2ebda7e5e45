#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <fstream>
#include <map>
#include <sstream>

#include "Dialogs.h"
#include "FrmMain.h"
#include "Pictures.h"
#include "ReportWindow.h"
#include "WavFile.h"

namespace quaddle {
namespace {

// One line per item of the menu tree: depth, name, caption and kind, in menu order.
void DescribeMenu(const QMenu* menu, int depth, std::ostringstream& out) {
    for (const QAction* item : menu->actions()) {
        const bool radio = item->actionGroup() != nullptr;
        const char* kind = item->menu()          ? (radio ? "submenu radio" : "submenu")
                           : radio               ? "radio"
                           : item->isCheckable() ? "mark"
                                                 : "command";
        out << std::string(static_cast<std::size_t>(depth) * 2, ' ')
            << item->objectName().toStdString() << " \"" << item->text().toStdString() << "\" "
            << kind << (item->isVisible() ? "" : " hidden") << "\n";
        if (item->menu()) {
            DescribeMenu(item->menu(), depth + 1, out);
        }
    }
}

// The marked items, by name, in menu order.
std::vector<std::string> Marked(const QMenu* menu) {
    std::vector<std::string> names;
    for (const QAction* item : menu->actions()) {
        if (item->isChecked()) {
            names.push_back(item->objectName().toStdString());
        }
        if (item->menu()) {
            const std::vector<std::string> inner = Marked(item->menu());
            names.insert(names.end(), inner.begin(), inner.end());
        }
    }
    return names;
}

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override { dialogs::ResetHooks(); }
    void TearDown() override { dialogs::ResetHooks(); }

    std::string IniPath() const {
        return QString(Dir.path() + QStringLiteral("/Quaddle.ini")).toStdString();
    }
    QString File(const QString& name) const { return Dir.path() + u'/' + name; }
    void WriteIni(const std::string& text) const { std::ofstream(IniPath()) << text; }
    std::string ReadIni() const {
        std::ifstream in(IniPath());
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    QString MakeBitmap(const QString& name, QColor colour) const {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(File(name)));
        return File(name);
    }
    static QRgb CentreOf(const QLabel* label) {
        const QImage image = label->pixmap().toImage();
        return image.pixel(image.width() / 2, image.height() / 2);
    }

    QTemporaryDir Dir;
};

TEST_F(MainWindowTest, MenuTreeHasEveryItemInOrder) {
    TfrmMain window(IniPath());
    std::ostringstream tree;
    DescribeMenu(window.Menu().pmMenu, 0, tree);
    // "&" marks each item's access key.
    EXPECT_EQ(tree.str(),
              "pmCancel \"&Cancel\" command hidden\n"
              "pmConvert \"Convert &Files...\" command\n"
              "pmQuality \"&Quality\" submenu\n"
              "  pmPreset \"&Preset\" submenu\n"
              "    pmInsane \"&Insane\" radio\n"
              "    pmExtreme \"&Extreme\" radio\n"
              "    pmStandard \"&Standard\" radio\n"
              "    pmFastExtreme \"&Fast Extreme\" radio\n"
              "    pmFastStandard \"F&ast Standard\" radio\n"
              "  pmABR \"&ABR\" submenu radio\n"
              "    pmABR128 \"ABR &128\" radio\n"
              "    pmABR160 \"ABR 1&60\" radio\n"
              "    pmABR192 \"ABR 1&92\" radio\n"
              "    pmABR256 \"ABR &256\" radio\n"
              "    pmABR320 \"ABR &320\" radio\n"
              "  pmCBR \"&CBR\" submenu radio\n"
              "    pmCBR128 \"CBR &128\" radio\n"
              "    pmCBR160 \"CBR 1&60\" radio\n"
              "    pmCBR192 \"CBR 1&92\" radio\n"
              "    pmCBR256 \"CBR &256\" radio\n"
              "    pmCBR320 \"CBR &320\" radio\n"
              "  pmCustom \"C&ustom...\" radio\n"
              "pmOptions \"&Options\" submenu\n"
              "  pmSetLameDirectory \"&LAME...\" command\n"
              "  pmPreferences \"&Preferences\" submenu\n"
              "    pmStayOnTop \"&Stay On Top\" mark\n"
              "    pmMinimizeDos \"&Minimize DOS Window\" mark\n"
              "    pmDeleteSource \"&Delete Source Files\" mark\n"
              "    pmRunsAtOnce \"&Runs at Once\" submenu\n"
              "      pmRuns1 \"&1\" radio\n"
              "      pmRuns2 \"&2\" radio\n"
              "      pmRuns4 \"&4\" radio\n"
              "      pmRunsOnePerCore \"&One per Core\" radio\n"
              "      pmRunsOther \"\" radio hidden\n"
              "  pmOutput \"&Output\" submenu\n"
              "    pmCustomDir \"&Set Output Directory...\" command\n"
              "    pmSourceDir \"&Use Source Directory\" mark\n"
              "  pmImage \"&Image\" submenu\n"
              "    pmSelectImage \"&Select New Image...\" command\n"
              "    pmDefaultImage \"&Use Default Image\" mark\n"
              "pmAbout \"&About\" command\n"
              "pmExit \"E&xit\" command\n");
}

// Each menu's access keys, case aside, for every menu of the tree.
void CollectAccessKeys(const QMenu* menu, std::map<std::string, QStringList>& keys) {
    for (const QAction* item : menu->actions()) {
        if (!item->isVisible()) {
            continue;  // never reached, by keys or otherwise
        }
        const QKeySequence key = QKeySequence::mnemonic(item->text());
        keys[menu->objectName().toStdString()].append(key.toString().toLower());
        if (item->menu()) {
            CollectAccessKeys(item->menu(), keys);
        }
    }
}

TEST_F(MainWindowTest, EveryItemHasAnAccessKeyOfItsOwnInItsMenu) {
    TfrmMain window(IniPath());
    std::map<std::string, QStringList> keys;
    CollectAccessKeys(window.Menu().pmMenu, keys);
    EXPECT_EQ(keys.size(), 10u) << "the menu and its nine submenus";
    for (const auto& [menu, menuKeys] : keys) {
        EXPECT_FALSE(menuKeys.contains(QString()))
            << menu << ": " << menuKeys.join(u' ').toStdString();
        EXPECT_EQ(QSet<QString>(menuKeys.begin(), menuKeys.end()).size(), menuKeys.size())
            << menu << ": " << menuKeys.join(u' ').toStdString();
    }
    // What the menu reads, and what the trace of its marks names, is the caption alone.
    EXPECT_EQ(MenuCaption(window.Menu().pmExit), QStringLiteral("Exit"));
    EXPECT_EQ(MenuCaption(window.Menu().QualityAction(QualityItem::ABR160)),
              QStringLiteral("ABR 160"));
}

TEST_F(MainWindowTest, ConvertFilesTakesTheChosenFilesAsADrop) {
    TfrmMain window(IniPath());
    const QString cover = File(QStringLiteral("cover.jpg"));
    const QString song = File(QStringLiteral("song.wav"));
    dialogs::SetNextFileNames(QStringList{cover, song});
    dialogs::SetNextFileNames(std::nullopt);

    window.Menu().pmConvert->trigger();
    // Delivered from the event loop, as a drop is.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.Report() != nullptr; }, 10000));
    EXPECT_EQ(window.Report()->Text().count(
                  QStringLiteral("The drop's first file, cover.jpg, is neither a WAV nor an MP3 "
                                 "file, so nothing in the drop was converted.")),
              2)
        << window.Report()->Text().toStdString();

    // Cancelled: nothing more happens. It opens where the last files were chosen.
    window.Menu().pmConvert->trigger();
    ASSERT_EQ(dialogs::Shown().size(), 2);
    for (const dialogs::ShownDialog& shown : dialogs::Shown()) {
        EXPECT_EQ(shown.kind, dialogs::Kind::OpenFileNames);
        EXPECT_EQ(shown.title, QStringLiteral("Convert Files"));
        EXPECT_EQ(shown.filters.value(0), QStringLiteral("WAV and MP3 files (*.wav *.mp3)"));
    }
    EXPECT_EQ(dialogs::Shown()[0].initial, QString());
    EXPECT_EQ(dialogs::Shown()[1].initial, Dir.path());
}

TEST_F(MainWindowTest, StartsWithTheDefaultsWithoutASettingsFile) {
    TfrmMain window(IniPath());
    EXPECT_EQ(window.pos(), QPoint(193, 109));
    EXPECT_EQ(window.size(), QSize(119, 119));
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window.Caption()->text(), QStringLiteral("Drop Files Here"));
    EXPECT_EQ(Marked(window.Menu().pmMenu),
              (std::vector<std::string>{"pmFastStandard", "pmStayOnTop", "pmRuns1", "pmSourceDir",
                                        "pmDefaultImage"}));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(IniPath()))) << "nothing written at start";
}

TEST_F(MainWindowTest, StartsWithEveryOptionChanged) {
    const QString picture = MakeBitmap(QStringLiteral("red.bmp"), Qt::red);
    WriteIni(
        "[Options]\nLeft=-20\nTop=0x20\nEncoder=/opt/lame\nSwitches=--alt-preset abr 192\n"
        "Image=" +
        picture.toStdString() +
        "\nOutputDir=/tmp/out\nStayOnTop=0\nMinimize=1\n"
        "DeleteSource=1\nRunsAtOnce=0\n");
    TfrmMain window(IniPath());

    EXPECT_EQ(window.pos(), QPoint(-20, 32));
    EXPECT_FALSE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(Marked(window.Menu().pmMenu),
              (std::vector<std::string>{"pmABR192", "pmMinimizeDos", "pmDeleteSource",
                                        "pmRunsOnePerCore"}));
    EXPECT_EQ(window.Options().Switches, "--alt-preset abr 192");
    EXPECT_EQ(CentreOf(window.Picture()), QColor(Qt::red).rgb());
}

TEST_F(MainWindowTest, DamagedPictureAtStartIsReportedAndTheMarksStillApply) {
    QFile damaged(File(QStringLiteral("broken.bmp")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("BM not really a bitmap");
    damaged.close();
    WriteIni("[Options]\nImage=" + damaged.fileName().toStdString() + "\nMinimize=1\n");
    dialogs::SetNextAnswer(dialogs::Button::Ok);

    TfrmMain window(IniPath());

    ASSERT_EQ(dialogs::Shown().size(), 1);
    EXPECT_EQ(dialogs::Shown()[0].icon, dialogs::Icon::Critical);
    EXPECT_EQ(window.Options().Image, damaged.fileName().toStdString());
    EXPECT_EQ(Marked(window.Menu().pmMenu),
              (std::vector<std::string>{"pmFastStandard", "pmStayOnTop", "pmMinimizeDos", "pmRuns1",
                                        "pmSourceDir"}));
}

TEST_F(MainWindowTest, TogglesFlipTheirOptionAndMark) {
    TfrmMain window(IniPath());
    TMainMenu& menu = window.Menu();
    menu.pmMinimizeDos->trigger();
    menu.pmDeleteSource->trigger();
    EXPECT_TRUE(window.Options().Minimize);
    EXPECT_TRUE(window.Options().DeleteSource);
    EXPECT_TRUE(menu.pmMinimizeDos->isChecked());
    menu.pmMinimizeDos->trigger();
    EXPECT_FALSE(window.Options().Minimize);
    EXPECT_FALSE(menu.pmMinimizeDos->isChecked());
}

TEST_F(MainWindowTest, RunsAtOnceIsOneChoiceSavedAsItsOwnKey) {
    WriteIni("[Options]\n; mine\nMinimize=1\nFuture=kept\n");
    {
        TfrmMain window(IniPath());
        window.Menu().runsAtOnce[1]->trigger();  // "2"
        EXPECT_EQ(window.Options().RunsAtOnce, 2);
        window.Menu().runsAtOnce[3]->trigger();  // "One per Core"
        EXPECT_EQ(window.Options().RunsAtOnce, kOnePerCore);
        EXPECT_FALSE(window.Menu().runsAtOnce[1]->isChecked());
        EXPECT_TRUE(window.Menu().runsAtOnce[3]->isChecked());
    }
    EXPECT_NE(ReadIni().find("; mine\nMinimize=1\nFuture=kept\n"), std::string::npos) << ReadIni();
    EXPECT_NE(ReadIni().find("\nRunsAtOnce=0\n"), std::string::npos) << ReadIni();
    TfrmMain again(IniPath());
    EXPECT_TRUE(again.Menu().runsAtOnce[3]->isChecked());
}

TEST_F(MainWindowTest, ARunsAtOnceValueThatNoChoiceHasIsKeptAndMarked) {
    for (const int value : {3, kMostRunsAtOnce}) {
        SCOPED_TRACE(value);
        WriteIni("[Options]\nRunsAtOnce=" + std::to_string(value) + "\n");
        {
            TfrmMain window(IniPath());
            const QAction* other = window.Menu().pmRunsOther;
            EXPECT_EQ(window.Options().RunsAtOnce, value);
            EXPECT_EQ(Marked(window.Menu().pmRunsAtOnce), std::vector<std::string>{"pmRunsOther"});
            EXPECT_TRUE(other->isVisible());
            EXPECT_EQ(other->text(), QString::number(value));
            // Chosen again, it stays.
            window.Menu().pmRunsOther->trigger();
            EXPECT_EQ(window.Options().RunsAtOnce, value);
            EXPECT_TRUE(other->isChecked());
        }
        EXPECT_NE(ReadIni().find("\nRunsAtOnce=" + std::to_string(value) + "\n"), std::string::npos)
            << ReadIni();

        // Another choice replaces it, and the item goes.
        TfrmMain again(IniPath());
        again.Menu().runsAtOnce[1]->trigger();  // "2"
        EXPECT_EQ(again.Options().RunsAtOnce, 2);
        EXPECT_EQ(Marked(again.Menu().pmRunsAtOnce), std::vector<std::string>{"pmRuns2"});
        EXPECT_FALSE(again.Menu().pmRunsOther->isVisible());
    }
}

TEST_F(MainWindowTest, ALaterStartBringsTheWindowUpFromWhereverItWas) {
    TfrmMain window(IniPath());
    window.show();
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    window.showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isMinimized(); }));

    window.RaiseAndActivate(0, {});

    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }));
    EXPECT_FALSE(window.isMinimized());
}

TEST_F(MainWindowTest, StayOnTopTogglesWithoutANewWindow) {
    TfrmMain window(IniPath());
    window.show();
    QWindow* const handle = window.windowHandle();
    const WId id = window.winId();
    for (const bool expected : {false, true, false}) {
        window.Menu().pmStayOnTop->trigger();
        EXPECT_EQ(window.Options().StayOnTop, expected);
        EXPECT_EQ(window.Menu().pmStayOnTop->isChecked(), expected);
        EXPECT_EQ(bool(handle->flags() & Qt::WindowStaysOnTopHint), expected);
        EXPECT_EQ(bool(window.windowFlags() & Qt::WindowStaysOnTopHint), expected);
        EXPECT_EQ(window.windowHandle(), handle);
        EXPECT_EQ(window.winId(), id);
        EXPECT_TRUE(window.isVisible());
    }
}

TEST_F(MainWindowTest, QualityChoicesGoThroughThePresets) {
    TfrmMain window(IniPath());
    TMainMenu& menu = window.Menu();
    menu.QualityAction(QualityItem::ABR192)->trigger();
    EXPECT_EQ(window.Options().Switches, "--alt-preset 192");
    EXPECT_EQ(Marked(menu.pmQuality), (std::vector<std::string>{"pmABR192"}));

    // Choosing the marked preset again keeps its single mark.
    menu.QualityAction(QualityItem::ABR192)->trigger();
    EXPECT_EQ(Marked(menu.pmQuality), (std::vector<std::string>{"pmABR192"}));

    dialogs::SetNextText(std::nullopt);
    menu.QualityAction(QualityItem::Custom)->trigger();
    EXPECT_EQ(Marked(menu.pmQuality), (std::vector<std::string>{"pmABR192"}));

    dialogs::SetNextText(QStringLiteral("--alt-preset standard"));
    menu.QualityAction(QualityItem::Custom)->trigger();
    EXPECT_EQ(window.Options().Switches, "--alt-preset standard");
    EXPECT_EQ(Marked(menu.pmQuality), (std::vector<std::string>{"pmCustom"}));
    const dialogs::ShownDialog& query = dialogs::Shown().back();
    EXPECT_EQ(query.caption, QStringLiteral("Enter Custom Switches"));
    EXPECT_EQ(query.text, QStringLiteral("Switches:"));
    EXPECT_EQ(query.initial, QStringLiteral("--alt-preset 192"));
    EXPECT_EQ(query.maxLength, 255);
}

TEST_F(MainWindowTest, OutputDirectoryChosenThenSourceDirectory) {
    TfrmMain window(IniPath());
    TMainMenu& menu = window.Menu();

    dialogs::SetNextDirectory(std::nullopt);
    menu.pmCustomDir->trigger();
    EXPECT_TRUE(window.Options().OutputDir.empty());
    EXPECT_TRUE(menu.pmSourceDir->isChecked());

    dialogs::SetNextDirectory(Dir.path());
    menu.pmCustomDir->trigger();
    EXPECT_EQ(window.Options().OutputDir, Dir.path().toStdString());
    EXPECT_FALSE(menu.pmSourceDir->isChecked());
    EXPECT_FALSE(menu.pmCustomDir->isChecked());
    EXPECT_EQ(dialogs::Shown().back().title, QStringLiteral("Please specify a directory"));

    menu.pmSourceDir->trigger();
    EXPECT_TRUE(window.Options().OutputDir.empty());
    EXPECT_TRUE(menu.pmSourceDir->isChecked());
}

TEST_F(MainWindowTest, EncoderLocationIsTakenAsChosen) {
    TfrmMain window(IniPath());
    dialogs::SetNextFileName(std::nullopt);
    window.Menu().pmSetLameDirectory->trigger();
    EXPECT_EQ(window.Options().Encoder, "lame");

    dialogs::SetNextFileName(QStringLiteral("/opt/encoders/lame"));
    window.Menu().pmSetLameDirectory->trigger();
    EXPECT_EQ(window.Options().Encoder, "/opt/encoders/lame");
    const dialogs::ShownDialog& shown = dialogs::Shown().back();
    EXPECT_EQ(shown.filters, QStringList{QStringLiteral("Lame (lame)")});
    EXPECT_EQ(shown.initial, QStringLiteral("lame"));

    // The next opening proposes the file chosen last.
    dialogs::SetNextFileName(std::nullopt);
    window.Menu().pmSetLameDirectory->trigger();
    EXPECT_EQ(dialogs::Shown().back().initial, QStringLiteral("/opt/encoders/lame"));
}

TEST_F(MainWindowTest, NewImageThenDefaultImage) {
    TfrmMain window(IniPath());
    TMainMenu& menu = window.Menu();
    const QRgb builtIn = CentreOf(window.Picture());

    dialogs::SetNextFileName(MakeBitmap(QStringLiteral("blue.BMP"), Qt::blue));
    menu.pmSelectImage->trigger();
    EXPECT_EQ(CentreOf(window.Picture()), QColor(Qt::blue).rgb());
    EXPECT_FALSE(menu.pmDefaultImage->isChecked());
    EXPECT_EQ(dialogs::Shown().back().filters, PictureFileFilters());
    EXPECT_EQ(dialogs::Shown().back().selectedFilter, 0);

    menu.pmDefaultImage->trigger();
    EXPECT_EQ(CentreOf(window.Picture()), builtIn);
    EXPECT_TRUE(window.Options().Image.empty());
    EXPECT_TRUE(menu.pmDefaultImage->isChecked());
    // Once more while marked: the built-in picture again, still marked.
    menu.pmDefaultImage->trigger();
    EXPECT_TRUE(menu.pmDefaultImage->isChecked());
}

TEST_F(MainWindowTest, UnreadablePictureKeepsThePreviousOneAndThePath) {
    TfrmMain window(IniPath());
    TMainMenu& menu = window.Menu();
    const QRgb builtIn = CentreOf(window.Picture());
    QFile damaged(File(QStringLiteral("broken.wmf")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a metafile");
    damaged.close();

    dialogs::SetNextFileName(damaged.fileName());
    dialogs::SetNextAnswer(dialogs::Button::Ok);
    menu.pmSelectImage->trigger();

    EXPECT_EQ(dialogs::Shown().back().icon, dialogs::Icon::Critical);
    EXPECT_EQ(CentreOf(window.Picture()), builtIn);
    EXPECT_TRUE(menu.pmDefaultImage->isChecked());
    EXPECT_EQ(window.Options().Image, damaged.fileName().toStdString());
}

TEST_F(MainWindowTest, YesToTheDropQuestionClearsTheDeleteSourceMark) {
    TfrmMain window(IniPath());
    window.Menu().pmDeleteSource->trigger();
    dialogs::SetNextAnswer(dialogs::Button::Yes);
    window.Batch().Drop({File(QStringLiteral("notes.txt")).toStdString()});

    EXPECT_FALSE(window.Options().DeleteSource);
    EXPECT_FALSE(window.Menu().pmDeleteSource->isChecked());
    EXPECT_EQ(dialogs::Shown().back().caption,
              QStringLiteral("Warning - Source Files Will Be Deleted"));
    EXPECT_EQ(dialogs::Shown().back().icon, dialogs::Icon::Question);
}

TEST_F(MainWindowTest, EveryFileNotConvertedIsListedWithWhy) {
    TfrmMain window(IniPath());
    // An encoder that says a few lines and fails.
    const QString encoder = File(QStringLiteral("failing-encoder"));
    {
        std::ofstream script(encoder.toStdString());
        script << "#!/bin/sh\necho first line\necho last line\nexit 3\n";
    }
    QFile::setPermissions(encoder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    window.Options().Encoder = encoder.toStdString();
    const QString wav = File(QStringLiteral("a.wav"));
    WriteWav(wav.toStdString(), 0.1);

    window.Batch().Drop({wav.toStdString()});
    // The run ends from the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Batch().Busy(); }, 60000));
    window.Batch().Drop({File(QStringLiteral("cover.jpg")).toStdString(), wav.toStdString()});

    ASSERT_NE(window.Report(), nullptr);
    const QString text = window.Report()->Text();
    EXPECT_TRUE(text.contains(QStringLiteral("The encoder ended with status 3.")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("last line"))) << "the run's last lines";
    EXPECT_EQ(text.count(QStringLiteral("The drop's first file, cover.jpg, is neither a WAV nor an "
                                        "MP3 file, so nothing in the drop was converted.")),
              2)
        << text.toStdString();
}

TEST_F(MainWindowTest, CancelAndExitAskTheBatchToStop) {
    TfrmMain window(IniPath());
    window.Menu().pmCancel->trigger();
    EXPECT_TRUE(window.Batch().CancelRequested());
    EXPECT_EQ(window.Caption()->text(), QStringLiteral("Cancel"));

    window.Menu().pmExit->trigger();
    EXPECT_TRUE(window.Batch().Quitting());
}

TEST_F(MainWindowTest, OptionsAndPositionAreSavedWhenTheWindowGoes) {
    {
        TfrmMain window(IniPath());
        window.move(300, 40);
        window.Menu().QualityAction(QualityItem::CBR320)->trigger();
        window.Menu().pmStayOnTop->trigger();
    }
    EXPECT_EQ(ReadIni(),
              "[Options]\nLeft=300\nTop=40\nEncoder=lame\nSwitches=--alt-preset cbr 320\nImage=\n"
              "OutputDir=\nStayOnTop=0\nMinimize=0\nDeleteSource=0\n");
    TfrmMain again(IniPath());
    EXPECT_EQ(again.pos(), QPoint(300, 40));
    EXPECT_EQ(Marked(again.Menu().pmQuality), (std::vector<std::string>{"pmCBR320"}));
}

}  // namespace
}  // namespace quaddle
