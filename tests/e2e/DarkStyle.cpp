// A style that gives the whole application a dark palette, as a desktop's dark colour scheme
// does: dark windows, light text. The end-to-end tests put it in a "styles" folder beside the
// program under test, one of the places where Qt looks for plugins, and start the program with
// Qt's own option "-style QuaddleTestDark". The program itself is not changed for it.

#include <QProxyStyle>
#include <QStyleFactory>
#include <QStylePlugin>

#include "DarkPalette.h"

namespace {

class DarkStyle : public QProxyStyle {
public:
    DarkStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    using QProxyStyle::polish;
    // The application's palette passes through here before any window is made.
    void polish(QPalette& palette) override { palette = quaddle::DarkPalette(); }
    QPalette standardPalette() const override { return quaddle::DarkPalette(); }
};

}  // namespace

class DarkStylePlugin : public QStylePlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QStyleFactoryInterface_iid FILE "DarkStyle.json")

public:
    QStyle* create(const QString& key) override {
        return key.compare(QStringLiteral("QuaddleTestDark"), Qt::CaseInsensitive) == 0
                   ? new DarkStyle
                   : nullptr;
    }
};

#include "DarkStyle.moc"
