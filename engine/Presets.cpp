#include "Presets.h"

namespace quaddle {

namespace {

// The order in which the presets are compared with the switches at start-up. Each text is
// recognised by one preset only, so the order cannot change the result; the table keeps the order
// in which they have always been tried. Custom is never matched.
constexpr std::array<QualityItem, kPresetRows.size()> kMatchOrder{
    QualityItem::Standard,    QualityItem::Extreme, QualityItem::Insane, QualityItem::FastStandard,
    QualityItem::FastExtreme, QualityItem::ABR128,  QualityItem::ABR160, QualityItem::ABR192,
    QualityItem::ABR256,      QualityItem::ABR320,  QualityItem::CBR128, QualityItem::CBR160,
    QualityItem::CBR192,      QualityItem::CBR256,  QualityItem::CBR320,
};

// Whether `order` names each preset once, and Custom once when `custom`.
template <std::size_t N>
constexpr bool EachItemOnce(const std::array<QualityItem, N>& order, bool custom) {
    std::array<int, kQualityItemCount> seen{};
    for (QualityItem item : order) {
        ++seen[static_cast<std::size_t>(item)];
    }
    for (std::size_t i = 0; i < kQualityItemCount; ++i) {
        const bool isCustom = i == static_cast<std::size_t>(QualityItem::Custom);
        if (seen[i] != (isCustom && !custom ? 0 : 1)) {
            return false;
        }
    }
    return true;
}
static_assert(EachItemOnce(kMatchOrder, false));

}  // namespace

constexpr std::array<QualityItem, kQualityItemCount> kUncheckOrder{
    QualityItem::Custom,       QualityItem::Standard,    QualityItem::Extreme, QualityItem::Insane,
    QualityItem::FastStandard, QualityItem::FastExtreme, QualityItem::ABR128,  QualityItem::ABR160,
    QualityItem::ABR192,       QualityItem::ABR256,      QualityItem::ABR320,  QualityItem::CBR128,
    QualityItem::CBR160,       QualityItem::CBR192,      QualityItem::CBR256,  QualityItem::CBR320,
};
static_assert(EachItemOnce(kUncheckOrder, true));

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

QualityMark ChoosePreset(TOptions& options, QualityItem item) {
    const PresetRow* row = FindPresetRow(item);
    if (!row) {
        return std::nullopt;
    }
    options.Switches = std::string(row->stored);
    return item;
}

QualityMark SetChecks(std::string_view switches) {
    for (QualityItem item : kMatchOrder) {
        for (std::string_view text : FindPresetRow(item)->Recognised()) {
            if (switches == text) {
                return item;
            }
        }
    }
    return std::nullopt;
}

CustomQuery CustomEntryQuery(const TOptions& options) {
    return {std::string(kCustomQueryCaption), std::string(kCustomQueryPrompt), options.Switches,
            kCustomSwitchesMaxLength};
}

QualityMark CustomEntry(TOptions& options, const std::optional<std::string>& answer) {
    if (!answer || *answer == options.Switches) {
        return std::nullopt;
    }
    options.Switches = *answer;
    return QualityItem::Custom;
}

}  // namespace quaddle
