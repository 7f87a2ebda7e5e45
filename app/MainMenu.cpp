#include "MainMenu.h"

#include <QActionGroup>

#include <array>
#include <string_view>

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

// The access key of each item, by name: the first place of that character in the caption is
// marked. Chosen once here, so that captions from the option and preset tables keep their words
// and every key stays unique within its menu.
struct Mnemonic {
    std::string_view name;
    char key;
};
constexpr std::array kMnemonics{
    Mnemonic{"pmCancel", 'C'},
    Mnemonic{"pmConvert", 'F'},
    Mnemonic{"pmQuality", 'Q'},
    Mnemonic{"pmOptions", 'O'},
    Mnemonic{"pmAbout", 'A'},
    Mnemonic{"pmExit", 'x'},
    // Quality
    Mnemonic{"pmPreset", 'P'},
    Mnemonic{"pmABR", 'A'},
    Mnemonic{"pmCBR", 'C'},
    Mnemonic{"pmCustom", 'u'},
    Mnemonic{"pmInsane", 'I'},
    Mnemonic{"pmExtreme", 'E'},
    Mnemonic{"pmStandard", 'S'},
    Mnemonic{"pmFastExtreme", 'F'},
    Mnemonic{"pmFastStandard", 'a'},
    // ABR and CBR: the digit that tells the rates apart
    Mnemonic{"pmABR128", '1'},
    Mnemonic{"pmABR160", '6'},
    Mnemonic{"pmABR192", '9'},
    Mnemonic{"pmABR256", '2'},
    Mnemonic{"pmABR320", '3'},
    Mnemonic{"pmCBR128", '1'},
    Mnemonic{"pmCBR160", '6'},
    Mnemonic{"pmCBR192", '9'},
    Mnemonic{"pmCBR256", '2'},
    Mnemonic{"pmCBR320", '3'},
    // Options
    Mnemonic{"pmSetLameDirectory", 'L'},
    Mnemonic{"pmPreferences", 'P'},
    Mnemonic{"pmOutput", 'O'},
    Mnemonic{"pmImage", 'I'},
    Mnemonic{"pmStayOnTop", 'S'},
    Mnemonic{"pmMinimizeDos", 'M'},
    Mnemonic{"pmDeleteSource", 'D'},
    Mnemonic{"pmRunsAtOnce", 'R'},
    Mnemonic{"pmRuns1", '1'},
    Mnemonic{"pmRuns2", '2'},
    Mnemonic{"pmRuns4", '4'},
    Mnemonic{"pmRunsOnePerCore", 'O'},
    Mnemonic{"pmCustomDir", 'S'},
    Mnemonic{"pmSourceDir", 'U'},
    Mnemonic{"pmSelectImage", 'S'},
    Mnemonic{"pmDefaultImage", 'U'},
};

void MarkAccessKeys(const QMenu* menu) {
    for (QAction* item : menu->actions()) {
        for (const Mnemonic& mnemonic : kMnemonics) {
            if (item->objectName() != ToDisplay(mnemonic.name)) {
                continue;
            }
            QString caption = item->text();
            const qsizetype at = caption.indexOf(QLatin1Char(mnemonic.key));
            if (at >= 0) {
                caption.insert(at, QLatin1Char('&'));
                item->setText(caption);
            }
        }
        if (item->menu() != nullptr) {
            MarkAccessKeys(item->menu());
        }
    }
}

// Radio items draw their mark as a bullet; a group that may also have none marked.
QActionGroup* RadioGroup(QMenu* menu) {
    auto* group = new QActionGroup(menu);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    return group;
}

}  // namespace

QString MenuCaption(const QAction* item) {
    QString caption;
    const QString text = item->text();
    for (qsizetype i = 0; i < text.size(); ++i) {
        // "&&" stands for one "&"; a single one marks the access key.
        if (text[i] == QLatin1Char('&') && ++i == text.size()) {
            break;
        }
        caption.append(text[i]);
    }
    return caption;
}

TMainMenu::TMainMenu(QWidget* owner) {
    pmMenu = new QMenu(owner);
    pmMenu->setObjectName(QStringLiteral("pmMenu"));

    pmCancel = AddItem(pmMenu, "pmCancel", "Cancel");
    pmCancel->setVisible(false);
    // Near the top: another way in beside a drop, first while idle.
    pmConvert = AddItem(pmMenu, "pmConvert", "Convert Files...");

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
    MarkAccessKeys(pmMenu);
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
