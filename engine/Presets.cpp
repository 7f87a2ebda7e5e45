#include "Presets.h"

namespace quaddle {

namespace {

constexpr std::size_t Index(QualityItem item) {
    return static_cast<std::size_t>(item);
}

constexpr std::array<QualityItem, kQualityItemCount> kUncheckOrder{
    QualityItem::Custom,       QualityItem::Standard,    QualityItem::Extreme, QualityItem::Insane,
    QualityItem::FastStandard, QualityItem::FastExtreme, QualityItem::ABR128,  QualityItem::ABR160,
    QualityItem::ABR192,       QualityItem::ABR256,      QualityItem::ABR320,  QualityItem::CBR128,
    QualityItem::CBR160,       QualityItem::CBR192,      QualityItem::CBR256,  QualityItem::CBR320,
};

// Custom is never matched.
constexpr std::array<QualityItem, kPresetRows.size()> kMatchOrder{
    QualityItem::Standard,    QualityItem::Extreme, QualityItem::Insane, QualityItem::FastStandard,
    QualityItem::FastExtreme, QualityItem::ABR128,  QualityItem::ABR160, QualityItem::ABR192,
    QualityItem::ABR256,      QualityItem::ABR320,  QualityItem::CBR128, QualityItem::CBR160,
    QualityItem::CBR192,      QualityItem::CBR256,  QualityItem::CBR320,
};

}  // namespace

const PresetRow* FindPresetRow(QualityItem item) {
    for (const PresetRow& row : kPresetRows) {
        if (row.item == item) {
            return &row;
        }
    }
    return nullptr;
}

std::string_view QualityItemName(QualityItem item) {
    const PresetRow* row = FindPresetRow(item);
    return row ? row->name : kCustomItemName;
}

std::string_view QualityItemCaption(QualityItem item) {
    const PresetRow* row = FindPresetRow(item);
    return row ? row->caption : kCustomCaption;
}

void QualityMarkFlags::SetQualityMark(QualityItem item, bool checked) {
    marks_[Index(item)] = checked;
}

bool QualityMarkFlags::QualityMark(QualityItem item) const {
    return marks_[Index(item)];
}

QualityPresets::QualityPresets(TOptions& options, QualityMarks& marks)
    : options_(options), marks_(marks) {}

void QualityPresets::ChoosePreset(QualityItem item) {
    const PresetRow* row = FindPresetRow(item);
    if (!row) {
        return;
    }
    UncheckMenus();
    marks_.SetQualityMark(item, true);
    options_.Switches = std::string(row->stored);
}

void QualityPresets::UncheckMenus() {
    for (QualityItem item : kUncheckOrder) {
        marks_.SetQualityMark(item, false);
    }
}

void QualityPresets::SetChecks() {
    for (QualityItem item : kMatchOrder) {
        for (std::string_view text : FindPresetRow(item)->Recognised()) {
            if (options_.Switches == text) {
                marks_.SetQualityMark(item, true);
            }
        }
    }
}

void QualityPresets::CustomEntry(InputQuery& query) {
    const std::string working = options_.Switches;
    const std::optional<std::string> entered =
        query.Ask(std::string(kCustomQueryCaption), std::string(kCustomQueryPrompt), working,
                  kCustomSwitchesMaxLength);
    if (!entered || *entered == options_.Switches) {
        return;
    }
    options_.Switches = *entered;
    UncheckMenus();
    marks_.SetQualityMark(QualityItem::Custom, true);
}

}  // namespace quaddle
