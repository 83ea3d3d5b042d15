#include "reconcile/books_settings.h"

#include <array>
#include <charconv>
#include <stdexcept>

#include "platform/text_trim.h"
#include "reconcile/report_bills.h"
#include "reconcile/tolerance.h"

namespace reconcile {

namespace {

struct FamilySettings {
    std::string_view family;
    books::Side side;
};
constexpr std::array<FamilySettings, 3> kFamilies = {{{"outward", books::Side::sales},
                                                      {"inward", books::Side::purchase},
                                                      {"others", books::Side::purchase}}};

std::string upper(std::string_view family) {
    std::string text(family);
    for (char& c : text) {
        c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// A setting's value, an empty one as unset.
std::optional<std::string> value_of(const SettingLookup& setting, const std::string& key) {
    auto value = setting(key);
    if (value && platform::trim(*value, platform::Spaces::blanks).empty()) {
        return std::nullopt;
    }
    return value;
}

// The family's own setting, else the common one.
std::pair<std::string, std::string> family_or_common(const SettingLookup& setting,
                                                     const std::string& family_key,
                                                     const std::string& common_key) {
    if (auto own = value_of(setting, family_key)) {
        return {family_key, *own};
    }
    return {common_key, value_of(setting, common_key).value_or("")};
}

Settings matching_settings(const SettingLookup& setting) {
    Settings settings;
    if (const auto tolerance = value_of(setting, "BOOKS_TOLERANCE")) {
        try {
            settings.tolerance =
                parse_tolerance(platform::trim(*tolerance, platform::Spaces::blanks));
        } catch (const std::invalid_argument& error) {
            throw std::invalid_argument(std::string("BOOKS_TOLERANCE: ") + error.what());
        }
    }
    if (const auto margin = value_of(setting, "BOOKS_MARGIN_DAYS")) {
        settings.margin_days = parse_days("BOOKS_MARGIN_DAYS", *margin, 0, 31);
    }
    if (const auto window = value_of(setting, "BOOKS_DATE_WINDOW_DAYS")) {
        settings.date_window_days = parse_days("BOOKS_DATE_WINDOW_DAYS", *window, 0, 60);
    }
    return settings;
}

}  // namespace

int parse_days(std::string_view name, std::string_view text, int least, int most) {
    text = platform::trim(text, platform::Spaces::blanks);
    int days = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), days);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() ||
        text.front() == '-' || days < least || days > most) {
        throw std::invalid_argument(std::string(name) + ": \"" + std::string(text) +
                                    "\" is not a whole number of days from " +
                                    std::to_string(least) + " to " + std::to_string(most));
    }
    return days;
}

std::vector<std::filesystem::path> split_books_files(std::string_view text) {
    std::vector<std::filesystem::path> files;
    while (true) {
        const auto semicolon = text.find(';');
        const auto file = platform::trim(text.substr(0, semicolon), platform::Spaces::blanks);
        if (!file.empty()) {
            files.emplace_back(file);
        }
        if (semicolon == std::string_view::npos) {
            return files;
        }
        text.remove_prefix(semicolon + 1);
    }
}

BooksSettings read_books_settings(const SettingLookup& setting,
                                  const std::filesystem::path& data_folder) {
    BooksSettings books_settings;
    const Settings matching = matching_settings(setting);
    books_settings.ewb_map = books::parse_named_column_map(
        "BOOKS_EWB_MAP", value_of(setting, "BOOKS_EWB_MAP").value_or(""), kBillColumnKeys);
    for (const auto& [family, side] : kFamilies) {
        const std::string key = "BOOKS_" + upper(family);
        const auto files = value_of(setting, key);
        if (!files) {
            continue;
        }
        BooksOptions options;
        for (const auto& file : split_books_files(*files)) {
            // The program's working folder depends on how it was started; config.env is here.
            options.register_files.push_back(data_folder / file);
        }
        if (options.register_files.empty()) {
            throw std::invalid_argument(key + ": \"" + *files + "\" names no file");
        }
        const auto [map_key, map] = family_or_common(setting, key + "_MAP", "BOOKS_MAP");
        options.register_options.map =
            books::parse_named_column_map(map_key, map, books::kRegisterColumnKeys);
        options.register_options.sheet =
            family_or_common(setting, key + "_SHEET", "BOOKS_SHEET").second;
        options.register_options.side = side;
        options.settings = matching;
        books_settings.families.emplace(family, std::move(options));
    }
    return books_settings;
}

BooksOptions for_account(BooksOptions options, const std::string& account) {
    constexpr std::string_view kAccount = "{account}";
    for (auto& file : options.register_files) {
        std::string text = file.string();
        for (std::size_t at = 0; (at = text.find(kAccount, at)) != std::string::npos;
             at += account.size()) {
            text.replace(at, kAccount.size(), account);
        }
        file = text;
    }
    return options;
}

}  // namespace reconcile
