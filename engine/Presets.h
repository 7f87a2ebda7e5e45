#pragma once

#include "Options.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quaddle {

// The 16 quality items of the menu: the 15 presets in menu order, then "Custom...".
enum class QualityItem {
    Insane,
    Extreme,
    Standard,
    FastExtreme,
    FastStandard,
    ABR128,
    ABR160,
    ABR192,
    ABR256,
    ABR320,
    CBR128,
    CBR160,
    CBR192,
    CBR256,
    CBR320,
    Custom,
};
inline constexpr std::size_t kQualityItemCount = 16;

// The quality submenus, in menu order.
enum class PresetGroup { Preset, ABR, CBR };

struct PresetGroupInfo {
    PresetGroup group;
    std::string_view name;     // the submenu item's name
    std::string_view caption;  // its caption
};

inline constexpr std::array<PresetGroupInfo, 3> kPresetGroups{{
    {PresetGroup::Preset, "pmPreset", "Preset"},
    {PresetGroup::ABR, "pmABR", "ABR"},
    {PresetGroup::CBR, "pmCBR", "CBR"},
}};

struct PresetRow {
    QualityItem item;
    std::string_view name;     // the menu item's name; its click handler is the name + "Click"
    std::string_view caption;  // the menu item's caption
    PresetGroup group;
    std::string_view stored;  // what choosing the preset puts in Switches
    // The texts that mark this preset at start-up; the second is empty when there is only one.
    std::array<std::string_view, 2> recognised;

    std::span<const std::string_view> Recognised() const {
        return {recognised.data(), recognised[1].empty() ? std::size_t{1} : std::size_t{2}};
    }
};

// The presets in menu order (Custom is no row of its own).
inline constexpr std::array<PresetRow, 15> kPresetRows{{
    // clang-format off
    {QualityItem::Insane, "pmInsane", "Insane", PresetGroup::Preset,
     "--alt-preset insane", {"--alt-preset insane", ""}},
    {QualityItem::Extreme, "pmExtreme", "Extreme", PresetGroup::Preset,
     "--alt-preset extreme", {"--alt-preset extreme", ""}},
    {QualityItem::Standard, "pmStandard", "Standard", PresetGroup::Preset,
     "--alt-preset standard", {"--alt-preset standard", ""}},
    {QualityItem::FastExtreme, "pmFastExtreme", "Fast Extreme", PresetGroup::Preset,
     "--alt-preset fast extreme", {"--alt-preset fast extreme", ""}},
    {QualityItem::FastStandard, "pmFastStandard", "Fast Standard", PresetGroup::Preset,
     "--alt-preset fast standard", {"--alt-preset fast standard", ""}},
    {QualityItem::ABR128, "pmABR128", "ABR 128", PresetGroup::ABR,
     "--alt-preset 128", {"--alt-preset 128", "--alt-preset abr 128"}},
    {QualityItem::ABR160, "pmABR160", "ABR 160", PresetGroup::ABR,
     "--alt-preset 160", {"--alt-preset 160", "--alt-preset abr 160"}},
    {QualityItem::ABR192, "pmABR192", "ABR 192", PresetGroup::ABR,
     "--alt-preset 192", {"--alt-preset 192", "--alt-preset abr 192"}},
    {QualityItem::ABR256, "pmABR256", "ABR 256", PresetGroup::ABR,
     "--alt-preset 256", {"--alt-preset 256", "--alt-preset abr 256"}},
    {QualityItem::ABR320, "pmABR320", "ABR 320", PresetGroup::ABR,
     "--alt-preset 320", {"--alt-preset 320", "--alt-preset abr 320"}},
    {QualityItem::CBR128, "pmCBR128", "CBR 128", PresetGroup::CBR,
     "--alt-preset cbr 128", {"--alt-preset cbr 128", ""}},
    {QualityItem::CBR160, "pmCBR160", "CBR 160", PresetGroup::CBR,
     "--alt-preset cbr 160", {"--alt-preset cbr 160", ""}},
    {QualityItem::CBR192, "pmCBR192", "CBR 192", PresetGroup::CBR,
     "--alt-preset cbr 192", {"--alt-preset cbr 192", ""}},
    {QualityItem::CBR256, "pmCBR256", "CBR 256", PresetGroup::CBR,
     "--alt-preset cbr 256", {"--alt-preset cbr 256", ""}},
    {QualityItem::CBR320, "pmCBR320", "CBR 320", PresetGroup::CBR,
     "--alt-preset cbr 320", {"--alt-preset cbr 320", ""}},
    // clang-format on
}};

// Each row sits at its item's place and the groups follow one another as the menu shows them:
// the menu and the marks are made from the rows in this order.
constexpr bool PresetRowsInMenuOrder() {
    for (std::size_t i = 0; i < kPresetRows.size(); ++i) {
        if (static_cast<std::size_t>(kPresetRows[i].item) != i ||
            (i > 0 && kPresetRows[i].group < kPresetRows[i - 1].group)) {
            return false;
        }
    }
    return true;
}
static_assert(PresetRowsInMenuOrder());
static_assert(static_cast<std::size_t>(QualityItem::Custom) == kPresetRows.size() &&
              kQualityItemCount == kPresetRows.size() + 1);

inline constexpr std::string_view kCustomItemName = "pmCustom";
inline constexpr std::string_view kCustomCaption = "Custom...";
inline constexpr std::string_view kCustomQueryCaption = "Enter Custom Switches";
inline constexpr std::string_view kCustomQueryPrompt = "Switches:";
inline constexpr int kCustomSwitchesMaxLength = 255;

// The row of a preset item; nullptr for Custom.
const PresetRow* FindPresetRow(QualityItem item);
// The menu item's name ("pmInsane", ..., "pmCustom") and caption ("Insane", ..., "Custom...").
std::string_view QualityItemName(QualityItem item);
std::string_view QualityItemCaption(QualityItem item);

// The menu shows at most one quality mark. Each operation below gives the mark to show from now
// on, or nothing when the marks stay as they are.
using QualityMark = std::optional<QualityItem>;

// The order in which "Custom..." and the presets lose their marks before a new one is set. With
// one mark set in one step the order cannot be seen; the table keeps it, as the menu has always
// cleared them (Custom first, then the presets from Standard on).
extern const std::array<QualityItem, kQualityItemCount> kUncheckOrder;

// A preset's click: stores its switches and gives its mark. Nothing for Custom, which is
// CustomEntry's.
QualityMark ChoosePreset(TOptions& options, QualityItem item);

// At start-up: the preset that recognises the switches (whole text, byte for byte), if any.
QualityMark SetChecks(std::string_view switches);

// What "Custom..." asks: the input query's caption, prompt, initial text (the present switches)
// and the longest text it lets the user type (an initial text that is longer is shown whole).
struct CustomQuery {
    std::string caption;
    std::string prompt;
    std::string initial;
    int maxLength = 0;
};
CustomQuery CustomEntryQuery(const TOptions& options);

// "Custom..." answered (nothing: cancelled). A text other than the present one (even empty, even
// a preset's own) is stored and gets the Custom mark; Cancel or the same text changes nothing.
QualityMark CustomEntry(TOptions& options, const std::optional<std::string>& answer);

}  // namespace quaddle
