#include "Dialogs.h"

#include <algorithm>

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QQueue>

namespace quaddle::dialogs {

namespace {

struct Hooks {
    QQueue<Button> answers;
    QQueue<std::optional<QString>> texts;
    QQueue<std::optional<QString>> fileNames;
    QQueue<std::optional<QString>> directories;
    QQueue<std::optional<QStringList>> fileNameLists;
    QList<ShownDialog> shown;
};

Hooks& hooks() {
    static Hooks instance;
    return instance;
}

ShownDialog& Record(Kind kind) {
    hooks().shown.append(ShownDialog{});
    hooks().shown.back().kind = kind;
    return hooks().shown.back();
}

QMessageBox::Icon ToQtIcon(Icon icon) {
    switch (icon) {
        case Icon::Information:
            return QMessageBox::Information;
        case Icon::Question:
            return QMessageBox::Question;
        case Icon::Warning:
            return QMessageBox::Warning;
        case Icon::Critical:
            return QMessageBox::Critical;
        case Icon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

// Adds the button to the box: a standard one where Qt has it, otherwise one of our own words.
// A box with buttons of our own words has a Cancel of its own too, in the same language as
// they are; the standard buttons of the other boxes stay as Qt words them.
QPushButton* AddButton(QMessageBox& box, Button button, bool ownWords) {
    switch (button) {
        case Button::Yes:
            return box.addButton(QMessageBox::Yes);
        case Button::No:
            return box.addButton(QMessageBox::No);
        case Button::Cancel:
            return ownWords ? box.addButton(QCoreApplication::translate("Dialogs", "Cancel",
                                                                        "the replace question"),
                                            QMessageBox::RejectRole)
                            : box.addButton(QMessageBox::Cancel);
        case Button::Replace:
            return box.addButton(QCoreApplication::translate("Dialogs", "&Replace"),
                                 QMessageBox::AcceptRole);
        case Button::SkipThose:
            return box.addButton(QCoreApplication::translate("Dialogs", "&Skip Those"),
                                 QMessageBox::AcceptRole);
        case Button::Ok:
            break;
    }
    return box.addButton(QMessageBox::Ok);
}

}  // namespace

Button ShowMessageBox(QWidget* parent, const QString& text, const QString& caption, Icon icon,
                      const QList<Button>& buttons) {
    const QList<Button> shown = buttons.isEmpty() ? QList<Button>{Button::Ok} : buttons;
    if (!hooks().answers.isEmpty()) {
        ShownDialog& record = Record(Kind::MessageBox);
        record.text = text;
        record.caption = caption;
        record.icon = icon;
        record.buttons = shown;
        return hooks().answers.dequeue();
    }

    QMessageBox box(ToQtIcon(icon), caption, text, QMessageBox::NoButton, parent);
    // Blocks the whole program and stays above the drop window, which is itself on top.
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    QList<std::pair<QPushButton*, Button>> added;
    const bool ownWords = shown.contains(Button::Replace) || shown.contains(Button::SkipThose);
    for (Button button : shown) {
        added.append({AddButton(box, button, ownWords), button});
    }
    box.setDefaultButton(added.first().first);
    std::pair<QPushButton*, Button> escape = added.first();
    for (const auto& entry : added) {
        if (entry.second == Button::Cancel) {
            escape = entry;
        }
    }
    box.setEscapeButton(escape.first);
    box.exec();
    for (const auto& entry : added) {
        if (box.clickedButton() == entry.first) {
            return entry.second;
        }
    }
    return escape.second;
}

bool CanAsk() {
    const QString platform = QGuiApplication::platformName();
    return !hooks().answers.isEmpty() ||
           (platform != QStringLiteral("offscreen") && platform != QStringLiteral("minimal"));
}

void ShowMessage(const QString& text) {
    ShowMessageBox(nullptr, text, QGuiApplication::applicationDisplayName(), Icon::None,
                   {Button::Ok});
}

void ShowCannotOpen(const QString& address) {
    ShowMessageBox(
        nullptr,
        QCoreApplication::translate("Dialogs", "No program could open this link:\n%1").arg(address),
        QCoreApplication::applicationName(), Icon::Warning, {Button::Ok});
}

QString ErrorReportText(const QString& message) {
    if (!message.isEmpty() && message.back() > u'.') {
        return message + u'.';
    }
    return message;
}

void ShowErrorReport(const QString& message) {
    ShowMessageBox(nullptr, ErrorReportText(message), QGuiApplication::applicationDisplayName(),
                   Icon::Critical, {Button::Ok});
}

std::optional<QString> InputQuery(QWidget* parent, const QString& caption, const QString& prompt,
                                  const QString& initial, int maxLength) {
    if (!hooks().texts.isEmpty()) {
        ShownDialog& record = Record(Kind::InputQuery);
        record.text = prompt;
        record.caption = caption;
        record.initial = initial;
        record.maxLength = maxLength;
        return hooks().texts.dequeue();
    }

    QInputDialog dialog(parent);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextValue(initial);
    // QInputDialog has no length limit of its own; its line edit has. The limit holds typing
    // back only: a longer text read from the settings is shown whole, never cut.
    if (auto* edit = dialog.findChild<QLineEdit*>(); edit != nullptr && maxLength > 0) {
        edit->setMaxLength(std::max<int>(maxLength, static_cast<int>(initial.size())));
        edit->setText(initial);
    }
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.textValue();
}

std::optional<QString> OpenFileName(QWidget* parent, const QString& proposedPath,
                                    const QStringList& filters, int selectedFilter) {
    if (!hooks().fileNames.isEmpty()) {
        ShownDialog& record = Record(Kind::OpenFileName);
        record.initial = proposedPath;
        record.filters = filters;
        record.selectedFilter = selectedFilter;
        return hooks().fileNames.dequeue();
    }

    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    if (selectedFilter >= 0 && selectedFilter < filters.size()) {
        dialog.selectNameFilter(filters.at(selectedFilter));
    }
    if (!proposedPath.isEmpty()) {
        const QFileInfo proposed(proposedPath);
        if (proposedPath.contains(u'/')) {
            dialog.setDirectory(proposed.absolutePath());
        }
        dialog.selectFile(proposed.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> ExistingDirectory(QWidget* parent, const QString& title) {
    if (!hooks().directories.isEmpty()) {
        Record(Kind::ExistingDirectory).title = title;
        return hooks().directories.dequeue();
    }

    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

std::optional<QStringList> OpenFileNames(QWidget* parent, const QString& title,
                                         const QString& directory, const QStringList& filters) {
    if (!hooks().fileNameLists.isEmpty()) {
        ShownDialog& record = Record(Kind::OpenFileNames);
        record.title = title;
        record.initial = directory;
        record.filters = filters;
        return hooks().fileNameLists.dequeue();
    }

    QFileDialog dialog(parent, title, directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles();
}

void SetNextAnswer(Button answer) {
    hooks().answers.enqueue(answer);
}

void SetNextText(std::optional<QString> text) {
    hooks().texts.enqueue(text);
}

void SetNextFileName(std::optional<QString> path) {
    hooks().fileNames.enqueue(path);
}

void SetNextDirectory(std::optional<QString> path) {
    hooks().directories.enqueue(path);
}

void SetNextFileNames(std::optional<QStringList> paths) {
    hooks().fileNameLists.enqueue(paths);
}

const QList<ShownDialog>& Shown() {
    return hooks().shown;
}

void ClearShown() {
    hooks().shown.clear();
}

void ResetHooks() {
    hooks() = Hooks{};
}

}  // namespace quaddle::dialogs
