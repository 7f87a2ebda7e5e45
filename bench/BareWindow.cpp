// The anchor of bench_startup: a bare Qt window of the drop window's size and kind (borderless,
// above the others, white), nothing else. It writes "painted" to the file QUADDLE_TEST_STATE_FILE
// names at its first paint, as a test build of the program does. With --text it also shows a
// line of text, as the drop window does, so that the cost of the font system shows apart.

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <cstring>

namespace {

class BareWindow : public QWidget {
public:
    explicit BareWindow(bool text) {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setFixedSize(119, 119);
        setAutoFillBackground(true);
        QPalette white = palette();
        white.setColor(QPalette::Window, Qt::white);
        setPalette(white);
        if (text) {
            auto* layout = new QVBoxLayout(this);
            layout->addWidget(new QLabel(QStringLiteral("Drop Files Here"), this), 0,
                              Qt::AlignHCenter | Qt::AlignTop);
        }
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QWidget::paintEvent(event);
        if (!m_painted) {
            m_painted = true;
            QFile trace(QFile::decodeName(qgetenv("QUADDLE_TEST_STATE_FILE")));
            if (trace.open(QIODevice::Append)) {
                trace.write("painted\n");
            }
        }
    }

private:
    bool m_painted = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    BareWindow window(argc > 1 && std::strcmp(argv[1], "--text") == 0);
    window.show();
    return QApplication::exec();
}
