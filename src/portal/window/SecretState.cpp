/*
 * Draws the diagnostics screen in one pass: read-only rows of client values, then buttons that act
 * at once. Client operations run through Guarded, so a refusal ends up in the log instead of
 * breaking off the drawing. The leaderboard button works in two steps, first asking for the
 * table's name and then showing that table from the callback.
 */
#include "portal/window/SecretState.h"

#include "platform/services/PlatformInfo.h"
#include "platform/storage/PlayerPrefs.h"
#include "portal/accounts/User.h"
#include "portal/core/Kovra.h"
#include "portal/tallyon/PLeaderboards.h"
#include "portal/tallyon/PResponse.h"
#include "portal/tallyon/Tallyon.h"
#include "portal/window/ScreenControls.h"

namespace portal {

using screens::Guarded;

namespace {

void ClearSavedData() {
    // Saving right after the deletion writes the emptied store out, so the old values do not come
    // back on the next start.
    storage::PlayerPrefs::DeleteAll();
    storage::PlayerPrefs::Save();
}

}  // namespace

void SecretState::Enter() {
    Gui.SetStatusTextColor(KovraGui::StatusGrey);
    Gui.StatusText.clear();
}

void SecretState::CustomGui() {
    UpdateRects();
    // Controls are switched on here whatever state the GUI was in before.
    gui::SetEnabled(true);
    gui::GuiSkin& skin = gui::MutableSkin();
    skin.label.fontSize = 12;
    Kovra* kovra = client();
    // The rows below read members of the client, so nothing is drawn without one.
    if (!kovra) return;

    struct Row {
        const char* label;
        float y, labelWidth;
        std::string value;
    };
    const Row rows[] = {
        {"App Name", cy() - 145, 95, Kovra::GameName()},
        {"App Id", cy() - 123, 95, Kovra::AppId},
        {"Sdk-Version", cy() - 101, 95, Kovra::SdkVersion},
        {"Platform Version", cy() - 79, 100, services::PlatformVersion()},
        {"Api Calls Count", cy() - 57, 100, std::to_string(Kovra::ApiCallsCounter)},
        {"Marlo Network?", cy() - 35, 110, kovra->IsSponsor ? "True" : "False"},
        {"Domain Name", cy() + 9, 100, kovra->RefererDomain},
    };
    // A copy, so the font size affects only these fields; the label size above is changed in the
    // shared skin itself.
    gui::GuiStyle field = skin.textField;
    field.fontSize = 12;
    for (const Row& row : rows) {
        gui::Label({cx() - 50, row.y, row.labelWidth, 20}, row.label);
        std::string shown = row.value;  // display only: edits are discarded
        gui::TextField({cx() + 48, row.y, 175, 18}, shown, field);
    }

    if (gui::Button({cx() - 78, cy() + 39, 170, 30}, "Clear Saved Data", Gui.loginButStyle)) ClearSavedData();
    if (gui::Button({cx() + 98, cy() + 39, 170, 30}, "Reset Kovra Progress", Gui.loginButStyle)) {
        // Local data goes first and is not restored if the client then refuses the reset.
        ClearSavedData();
        Guarded([&] { kovra->DeleteAllProgress(nullptr); });
    }
    if (gui::Button({cx() - 78, cy() + 77, 170, 30}, "Leaderboard", Gui.loginButStyle)) {
        Guarded([&] {
            // The handle lets the callback notice that the client has gone by the time the name
            // arrives, which a plain pointer could not.
            Tallyon::LeaderboardsTable().GetTableName([kovra = engine::Handle<Kovra>(kovra)](const std::string& name,
                                                                                              const PResponse& response) {
                if (!kovra || !response.success) return;
                // Needs its own Guarded: when the callback runs later, the outer one has already
                // returned and can catch nothing.
                Guarded([&] { kovra->ShowLeaderboard(name.empty() ? "Table Not Found!!" : name, nullptr); });
            });
        });
    }
    if (gui::Button({cx() + 98, cy() + 77, 170, 30}, "Achievements", Gui.loginButStyle))
        Guarded([&] { kovra->ListAchievements(nullptr); });

    if (Kovra::User::LoggedIn()) {
        if (gui::Button({cx() + 53, cy() + 115, 100, 30}, "Logout", Gui.loginButStyle))
            Guarded([&] { kovra->Logout(nullptr); });
    } else {
        gui::Label({cx(), cy() + 115, 300, 30}, "User not logged-in to Kovra sdk");
    }
    // The warning appears as soon as the counter equals the block count, not one call after it.
    if (Kovra::ApiCallsCounter >= Kovra::ApiCallsBlockCount)
        gui::Label({cx() - 80, cy() + 153, 350, 30},
                   "<color=red>Warning: Too many Kovra Api calls in last 5 minutes,hence blocking next ones.</color>");

    screens::FieldHabits();
}

}  // namespace portal
