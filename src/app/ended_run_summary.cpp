#include <spdlog/spdlog.h>

#include <exception>
#include <filesystem>
#include <mutex>

#include "app/ewaybill_gui.h"
#include "harvest/output/run_summary.h"
#include "settings/today.h"

// A run of several accounts that ends early still tells what it did, so the summary of an
// earlier run never stands for this one.
void EWaybillGUI::write_summary_of_ended_run() {
    if (!several_accounts() || run_ended_) {
        return;
    }
    std::vector<app::AccountOutcome> outcomes;
    {
        std::lock_guard lock(harvest_mutex_);
        outcomes = account_outcomes_;
        if (outcomes.size() < accounts.size()) {
            const settings::RunLine& record = accounts[outcomes.size()];
            app::AccountOutcome current = app::outcome_without_harvest(
                record, settings::today_text(), app::AccountOutcome::Reach::interrupted);
            // Its harvest had begun: the chunks fetched so far count.
            if (!harvest_store_.families().empty()) {
                const app::FamilySummary dates = current.families.front();
                current.families = app::family_summaries(harvest_store_, dates.from, dates.to);
            }
            outcomes.push_back(std::move(current));
        }
    }
    for (std::size_t i = outcomes.size(); i < accounts.size(); ++i) {
        outcomes.push_back(app::outcome_without_harvest(accounts[i], settings::today_text(),
                                                        app::AccountOutcome::Reach::not_reached));
    }
    const std::filesystem::path summary = output_dir / "run_summary.csv";
    try {
        harvest::write_run_summary(summary, app::run_summary_rows(outcomes));
        spdlog::info("Run summary saved: {}", summary.string());
    } catch (const std::exception& error) {
        spdlog::error("Could not write the run summary {}: {}", summary.string(), error.what());
    }
}
