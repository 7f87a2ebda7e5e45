#pragma once

#include <QMenu>

#include <array>

#include "Options.h"
#include "Presets.h"

namespace quaddle {

// The caption of a menu item as it reads, without the mark of its access key.
QString MenuCaption(const QAction* item);

// The drop window's popup menu, the only way to its commands. Every item carries its name as
// objectName, and an access key unique within its menu. Items are checkable where they can bear
// a mark; a click never changes a mark by itself (see Bind), only the commands do.
struct TMainMenu {
    explicit TMainMenu(QWidget* owner);

    // Connects an item to its command. The platform flips a checkable item's mark on a click;
    // that flip is undone first, so that the command alone decides the mark.
    template <typename Handler>
    void Bind(QAction* item, Handler handler) {
        QObject::connect(item, &QAction::triggered, item, [item, handler](bool checked) {
            if (item->isCheckable()) {
                item->setChecked(!checked);
            }
            handler();
        });
    }

    QAction* QualityAction(QualityItem item) const {
        return quality[static_cast<std::size_t>(item)];
    }
    // Shows `item` as the one quality mark: the others are cleared first, in kUncheckOrder.
    void ShowQualityMark(QualityItem item);

    // The Preferences item of an option of kFlagOptions.
    QAction* FlagAction(bool TOptions::*field) const;
    // Marks the "Runs at Once" choice of `value`. A value that no choice has (a settings file
    // may hold any from 1 to kMostRunsAtOnce) is shown and marked as an item of its own, there
    // only while it is set.
    void ShowRunsAtOnce(int value);

    QMenu* pmMenu;
    QAction* pmCancel;
    QAction* pmConvert;  // "Convert Files...": the files chosen in a dialog, as a drop
    QMenu* pmQuality;
    std::array<QMenu*, 3> groups;                     // pmPreset, pmABR, pmCBR
    std::array<QAction*, kQualityItemCount> quality;  // the presets, then pmCustom
    QMenu* pmOptions;
    QAction* pmSetLameDirectory;
    QMenu* pmPreferences;
    std::array<QAction*, kFlagOptions.size()> flags;  // in kFlagOptions' order
    QAction* pmStayOnTop;
    QAction* pmMinimizeDos;
    QAction* pmDeleteSource;
    QMenu* pmRunsAtOnce;
    std::array<QAction*, kRunsAtOnce.choices.size()> runsAtOnce;  // in kRunsAtOnce's order
    QAction* pmRunsOther;  // the value of the settings file that no choice has, last
    QMenu* pmOutput;
    QAction* pmCustomDir;
    QAction* pmSourceDir;
    QMenu* pmImage;
    QAction* pmSelectImage;
    QAction* pmDefaultImage;
    QAction* pmAbout;
    QAction* pmExit;
};

}  // namespace quaddle
