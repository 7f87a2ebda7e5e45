#include "MainMenu.h"

#include <QActionGroup>

#include "Text.h"

namespace quaddle {

namespace {

QAction* AddItem(QMenu* menu, std::string_view name, std::string_view caption,
                 bool checkable = false) {
    QAction* item = menu->addAction(ToDisplay(caption));
    item->setObjectName(ToDisplay(name));
    item->setCheckable(checkable);
    return item;
}

QMenu* AddSubmenu(QMenu* menu, std::string_view name, std::string_view caption) {
    QMenu* submenu = menu->addMenu(ToDisplay(caption));
    submenu->setObjectName(ToDisplay(name));
    submenu->menuAction()->setObjectName(ToDisplay(name));
    return submenu;
}

// Radio items draw their mark as a bullet; a group that may also have none marked.
QActionGroup* RadioGroup(QMenu* menu) {
    auto* group = new QActionGroup(menu);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    return group;
}

}  // namespace

TMainMenu::TMainMenu(QWidget* owner) {
    pmMenu = new QMenu(owner);
    pmMenu->setObjectName(QStringLiteral("pmMenu"));

    pmCancel = AddItem(pmMenu, "pmCancel", "Cancel");
    pmCancel->setVisible(false);

    pmQuality = AddSubmenu(pmMenu, "pmQuality", "Quality");
    QActionGroup* qualityRadios = RadioGroup(pmQuality);
    for (const PresetGroupInfo& info : kPresetGroups) {
        QMenu* submenu = AddSubmenu(pmQuality, info.name, info.caption);
        groups[static_cast<std::size_t>(info.group)] = submenu;
        QActionGroup* radios = RadioGroup(submenu);
        for (const PresetRow& row : kPresetRows) {
            if (row.group != info.group) {
                continue;
            }
            QAction* item = submenu->addAction(ToDisplay(row.caption));
            item->setObjectName(ToDisplay(row.name));
            item->setCheckable(true);
            radios->addAction(item);
            quality[static_cast<std::size_t>(row.item)] = item;
        }
    }
    // "ABR" and "CBR" are radio items of the Quality menu themselves, "Preset" is not.
    for (PresetGroup group : {PresetGroup::ABR, PresetGroup::CBR}) {
        QAction* item = groups[static_cast<std::size_t>(group)]->menuAction();
        item->setCheckable(true);
        qualityRadios->addAction(item);
    }
    QAction* custom = pmQuality->addAction(ToDisplay(kCustomCaption));
    custom->setObjectName(ToDisplay(kCustomItemName));
    custom->setCheckable(true);
    qualityRadios->addAction(custom);
    quality[static_cast<std::size_t>(QualityItem::Custom)] = custom;

    pmOptions = AddSubmenu(pmMenu, "pmOptions", "Options");
    pmSetLameDirectory = AddItem(pmOptions, "pmSetLameDirectory", "LAME...");
    pmPreferences = AddSubmenu(pmOptions, "pmPreferences", "Preferences");
    for (std::size_t i = 0; i < kFlagOptions.size(); ++i) {
        flags[i] = AddItem(pmPreferences, kFlagOptions[i].item, kFlagOptions[i].caption, true);
    }
    pmStayOnTop = FlagAction(&TOptions::StayOnTop);
    pmMinimizeDos = FlagAction(&TOptions::Minimize);
    pmDeleteSource = FlagAction(&TOptions::DeleteSource);
    pmRunsAtOnce = AddSubmenu(pmPreferences, kRunsAtOnce.item, kRunsAtOnce.caption);
    QActionGroup* runs = RadioGroup(pmRunsAtOnce);
    for (std::size_t i = 0; i < kRunsAtOnce.choices.size(); ++i) {
        const CountChoice& choice = kRunsAtOnce.choices[i];
        runsAtOnce[i] = AddItem(pmRunsAtOnce, choice.item, choice.caption, true);
        runs->addAction(runsAtOnce[i]);
    }
    pmRunsOther = AddItem(pmRunsAtOnce, "pmRunsOther", "", true);
    pmRunsOther->setVisible(false);
    runs->addAction(pmRunsOther);
    pmOutput = AddSubmenu(pmOptions, "pmOutput", "Output");
    pmCustomDir = AddItem(pmOutput, "pmCustomDir", "Set Output Directory...");
    pmSourceDir = AddItem(pmOutput, "pmSourceDir", "Use Source Directory", true);
    pmImage = AddSubmenu(pmOptions, "pmImage", "Image");
    pmSelectImage = AddItem(pmImage, "pmSelectImage", "Select New Image...");
    pmDefaultImage = AddItem(pmImage, "pmDefaultImage", "Use Default Image", true);

    pmAbout = AddItem(pmMenu, "pmAbout", "About");
    pmExit = AddItem(pmMenu, "pmExit", "Exit");
}

QAction* TMainMenu::FlagAction(bool TOptions::*field) const {
    for (std::size_t i = 0; i < kFlagOptions.size(); ++i) {
        if (kFlagOptions[i].field == field) {
            return flags[i];
        }
    }
    return nullptr;
}

void TMainMenu::ShowRunsAtOnce(int value) {
    bool shown = false;
    for (std::size_t i = 0; i < kRunsAtOnce.choices.size(); ++i) {
        runsAtOnce[i]->setChecked(kRunsAtOnce.choices[i].value == value);
        shown = shown || kRunsAtOnce.choices[i].value == value;
    }
    pmRunsOther->setText(shown ? QString() : QString::number(value));
    pmRunsOther->setVisible(!shown);
    pmRunsOther->setChecked(!shown);
}

void TMainMenu::ShowQualityMark(QualityItem item) {
    for (const QualityItem other : kUncheckOrder) {
        QualityAction(other)->setChecked(false);
    }
    QualityAction(item)->setChecked(true);
}

}  // namespace quaddle
