#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

// The program's modal dialogs. Each kind has a test hook: an answer queued with SetNext...
// makes the next call of that kind return it at once, without showing anything, and records
// what the dialog would have shown.
namespace quaddle::dialogs {

enum class Button { Ok, Yes, No, Cancel, Replace, SkipThose };
enum class Icon { None, Information, Question, Warning, Critical };

// An application-modal message box that stays above the always-on-top drop window. Returns
// the button pressed; Escape or the close button count as Cancel when there is one, else as
// the first button. An empty button list means one OK button.
Button ShowMessageBox(QWidget* parent, const QString& text, const QString& caption, Icon icon,
                      const QList<Button>& buttons);

// Whether a dialog can be answered: by a user on a display, or by a queued test answer. Not on
// Qt's offscreen or minimal platforms, where a dialog would wait for ever.
bool CanAsk();

// The plain message dialog: the application's name as caption, no icon, one OK button.
// Answered by the same hook as ShowMessageBox.
void ShowMessage(const QString& text);

// The default error report: error icon, one OK button, the application's name as caption.
// Answered by the same hook as ShowMessageBox.
void ShowErrorReport(const QString& message);

// Tells the user that no program could open a link (a warning box with one OK button).
// Answered by the same hook as ShowMessageBox.
void ShowCannotOpen(const QString& address);

// The error report's text: a full stop is added when the last character sorts after '.'.
QString ErrorReportText(const QString& message);

// A one-line input dialog with OK and Cancel; the entry takes at most maxLength characters.
// Returns the edited text, or nothing when cancelled.
std::optional<QString> InputQuery(QWidget* parent, const QString& caption, const QString& prompt,
                                  const QString& initial, int maxLength);

// Asks for one existing file. proposedPath is a file name that may include a directory;
// filters are Qt name filters ("Lame (lame)"), selectedFilter the index of the first shown.
std::optional<QString> OpenFileName(QWidget* parent, const QString& proposedPath,
                                    const QStringList& filters, int selectedFilter);

// Asks for an existing directory; only directories are shown.
std::optional<QString> ExistingDirectory(QWidget* parent, const QString& title);

// Asks for any number of existing files, in the order chosen, starting in `directory`. The
// desktop's own file dialog where the platform theme has one (a portal's, where the desktop
// routes its dialogs there), else Qt's. Nothing when cancelled or nothing was chosen.
std::optional<QStringList> OpenFileNames(QWidget* parent, const QString& title,
                                         const QString& directory, const QStringList& filters);

// ---- Test hooks ----

enum class Kind { MessageBox, InputQuery, OpenFileName, ExistingDirectory, OpenFileNames };

// What a hooked call would have shown. Fields that do not apply to its kind stay empty.
struct ShownDialog {
    Kind kind = Kind::MessageBox;
    QString text;     // message text, or the input query's prompt
    QString caption;  // message box or input query caption
    Icon icon = Icon::None;
    QList<Button> buttons;
    QString initial;  // input query's initial text, or the proposed file name
    int maxLength = 0;
    QStringList filters;
    int selectedFilter = 0;
    QString title;  // directory chooser's or many-files dialog's title
};

void SetNextAnswer(Button answer);                        // message boxes, messages, error reports
void SetNextText(std::optional<QString> text);            // input queries; nothing = cancelled
void SetNextFileName(std::optional<QString> path);        // open-file dialogs; nothing = cancelled
void SetNextDirectory(std::optional<QString> path);       // directory choosers; nothing = cancelled
void SetNextFileNames(std::optional<QStringList> paths);  // many-files dialogs; nothing = cancelled

// The hooked calls so far, oldest first.
const QList<ShownDialog>& Shown();
void ClearShown();
// Drops every queued answer and the record.
void ResetHooks();

}  // namespace quaddle::dialogs
