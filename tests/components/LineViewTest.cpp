#include "LineView.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <vector>

namespace quaddle {
namespace {

using namespace Qt::StringLiterals;

struct Lines : LineSource {
    std::vector<QString> lines;
    int LineCount() const override { return static_cast<int>(lines.size()); }
    QString Line(int line) const override { return lines.at(static_cast<std::size_t>(line)); }
    TLineLook Look(int line) const override {
        return line % 2 == 0 ? TLineLook::Strong : TLineLook::Plain;
    }
};

class LineViewTest : public testing::Test {
protected:
    void SetUp() override {
        view.resize(300, 200);
        view.show();
    }
    void Append(int count) {
        for (int i = 0; i < count; ++i) {
            source.lines.push_back(u"line %1"_s.arg(source.lines.size()));
            view.LinesInserted(source.LineCount() - 1, 1);
        }
    }
    bool AtEnd() const { return view.TopLine() + view.LinesInSight() == source.LineCount(); }

    Lines source;
    TLineView view{source};
};

TEST_F(LineViewTest, CopiesTheLinesSelectedWithTheMouseOrAll) {
    Append(50);
    view.ScrollToLine(10);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, {5, 1});
    view.ScrollToLine(13);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, {5, 1});

    EXPECT_EQ(view.SelectionFirst(), 10);
    EXPECT_EQ(view.SelectionLast(), 13);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), u"line 10\nline 11\nline 12\nline 13"_s);

    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    const QString all = QApplication::clipboard()->text();
    EXPECT_TRUE(all.startsWith(u"line 0\nline 1\n"_s));
    EXPECT_TRUE(all.endsWith(u"\nline 49"_s));
    EXPECT_EQ(all.count(u'\n'), 49);
}

TEST_F(LineViewTest, FollowsNewLinesAtTheEndAndOtherwiseKeepsItsPlace) {
    Append(100);
    ASSERT_GT(view.LinesInSight(), 3);
    ASSERT_LT(view.LinesInSight(), 60);
    EXPECT_TRUE(AtEnd()) << "follows the lines as they come";

    view.ScrollToLine(40);
    view.SelectLines(50, 52);
    Append(10);
    EXPECT_EQ(view.TopLine(), 40) << "not at the end: stays";

    // Lines above go: the same lines stay in sight and selected.
    source.lines.erase(source.lines.begin(), source.lines.begin() + 10);
    view.LinesRemoved(0, 10);
    EXPECT_EQ(source.Line(view.TopLine()), u"line 40"_s);
    EXPECT_EQ(view.SelectedText(), u"line 50\nline 51\nline 52"_s);

    // Selected lines go: nothing stays selected.
    source.lines.erase(source.lines.begin() + 41, source.lines.begin() + 43);
    view.LinesRemoved(41, 2);
    EXPECT_EQ(view.SelectionFirst(), -1);
    EXPECT_TRUE(view.SelectedText().isEmpty());

    // Back at the end, lines going above keep it at the end.
    view.ScrollToEnd();
    source.lines.erase(source.lines.begin(), source.lines.begin() + 5);
    view.LinesRemoved(0, 5);
    Append(3);
    EXPECT_TRUE(AtEnd());
}

}  // namespace
}  // namespace quaddle
