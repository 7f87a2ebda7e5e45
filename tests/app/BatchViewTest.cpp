// The batch as the drop window shows it: how far it is along the bottom and in the tooltip, the
// time left, and the report that opens by itself only when something was not converted. Real
// lame converts real files; the window is offscreen.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "Dialogs.h"
#include "FrmMain.h"
#include "ProgressStrip.h"
#include "ReportWindow.h"
#include "WavFile.h"

namespace quaddle {
namespace {

using namespace Qt::StringLiterals;

class BatchViewTest : public testing::Test {
protected:
    void SetUp() override { dialogs::ResetHooks(); }
    void TearDown() override { dialogs::ResetHooks(); }

    std::string IniPath() const { return File(u"Quaddle.ini"_s); }
    std::string File(const QString& name) const {
        return QString(Dir.path() + u'/' + name).toStdString();
    }
    std::vector<std::string> Wavs(int count, double seconds) const {
        std::vector<std::string> paths;
        for (int i = 1; i <= count; ++i) {
            paths.push_back(File(u"tone%1.wav"_s.arg(i)));
            WriteWav(paths.back(), seconds);
        }
        return paths;
    }

    QTemporaryDir Dir;
};

TEST_F(BatchViewTest, TheDropWindowShowsHowFarTheBatchIsAndLooksAsBeforeOnceItEnds) {
    TfrmMain window(IniPath());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage idle = window.grab().toImage();
    TProgressStrip* strip = window.Progress();
    ASSERT_NE(strip, nullptr);
    EXPECT_FALSE(strip->isVisible());

    window.Batch().Drop(Wavs(4, 1.0));

    // While files run: the strip along the bottom in the highlight colour, and the tooltip.
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip->isVisible(); }, 60000));
    EXPECT_EQ(strip->geometry().bottom(), window.height() - 2) << "inside the panel's border";
    EXPECT_TRUE(window.toolTip().startsWith(u"Converting tone"_s))
        << window.toolTip().toStdString();
    // Once two files have ended, the time left, from the speed of their runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.toolTip().contains(u" left"_s); }, 60000));
    EXPECT_TRUE(window.toolTip().contains(
        QRegularExpression(u"^Converting tone[34]\\.wav \\([34] of 4\\), about 0:0\\d left$"_s)))
        << window.toolTip().toStdString();
    EXPECT_GT(strip->Done(), 0.4);
    EXPECT_TRUE(strip->testAttribute(Qt::WA_TransparentForMouseEvents))
        << "a drop or a click on the strip is one on the window";

    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Batch().Busy(); }, 60000));
    EXPECT_FALSE(strip->isVisible());
    EXPECT_TRUE(window.toolTip().isEmpty());
    QTest::qWait(50);
    EXPECT_EQ(window.grab().toImage(), idle) << "the idle look is as it was before the batch";
}

TEST_F(BatchViewTest, TheReportOpensByItselfOnlyWhenSomethingWasNotConverted) {
    TfrmMain window(IniPath());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    window.Batch().Drop(Wavs(2, 0.2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Batch().Busy(); }, 60000));
    // Everything converted: the report holds the batch for whoever asks, and stays closed.
    ASSERT_NE(window.Report(), nullptr);
    EXPECT_FALSE(window.Report()->isVisible());
    EXPECT_EQ(window.Report()->Count(TReportWindow::Kind::Converted), 2);
    EXPECT_EQ(window.Report()->Title(), u"Quaddle - Batch Report: 2 converted"_s);

    // Asked for, as the notification's "Show Details" asks, it opens and takes the focus.
    window.View().ShowReport();
    EXPECT_TRUE(window.Report()->isVisible());
    EXPECT_FALSE(window.Report()->testAttribute(Qt::WA_ShowWithoutActivating));
    window.Report()->close();

    // A file not converted opens it by itself, without the focus, with a new report.
    window.Batch().Drop({File(u"notes.txt"_s), File(u"tone1.wav"_s)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Batch().Busy(); }, 60000));
    EXPECT_TRUE(window.Report()->isVisible());
    EXPECT_TRUE(window.Report()->testAttribute(Qt::WA_ShowWithoutActivating));
    // The title follows the entries a few times a second.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return window.Report()->windowTitle() == u"Quaddle - Batch Report: 2 not converted"_s;
    })) << window.Report()->windowTitle().toStdString();
}

TEST_F(BatchViewTest, AHandOverThatNobodyCanBeAskedAboutReplacesNothing) {
    // Offscreen, no question can be shown or answered: the files whose outputs exist are
    // skipped, and the others converted.
    ASSERT_FALSE(dialogs::CanAsk());
    TfrmMain window(IniPath());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const std::vector<std::string> wavs = Wavs(2, 0.2);
    const QString earlier = Dir.path() + u"/tone1.mp3"_s;
    {
        QFile file(earlier);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the MP3 that was there first");
    }

    window.Batch().HandOver(wavs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Batch().Busy(); }, 60000));

    QFile file(earlier);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("the MP3 that was there first"));
    EXPECT_TRUE(QFileInfo::exists(Dir.path() + u"/tone2.mp3"_s));
    ASSERT_NE(window.Report(), nullptr);
    EXPECT_EQ(window.Report()->Count(TReportWindow::Kind::Converted), 1);
    EXPECT_EQ(window.Report()->Count(TReportWindow::Kind::Skipped), 1);
}

}  // namespace
}  // namespace quaddle
