// The leaderboard operations of the Kovra client: posting scores, reading pages of a table for
// a period and an order, and the player's own best score and rank.

#include <algorithm>

#include "platform/engine/Log.h"
#include "portal/accounts/User.h"
#include "portal/core/Kovra.h"
#include "portal/tallyon/PLeaderboards.h"
#include "portal/tallyon/Tallyon.h"
#include "portal/window/KovraGui.h"
#include "portal/window/Screens.h"

namespace portal {

namespace {

constexpr const char* kDefaultTable = "highscores";
constexpr std::size_t kMaxTableName = 64;

// Rank is left at 0 here. A score without a player id gets an empty Pid, and one without an update
// date keeps an empty UpdatedAtReadable.
Highscore PageEntry(const PlayerScore& score) {
    Highscore entry;
    entry.Nickname = score.playername();
    entry.Pid = score.playerid().value_or(std::string());
    entry.Score = score.points();
    if (auto updated = score.updatedat()) entry.UpdatedAtDt(*updated);
    entry.RDate = score.rdate();
    return entry;
}

// Called from catch blocks: with a callback it passes the placeholder results first and the error
// last; without one it rethrows, so code after the call runs just when a callback took the error.
template <class Callback, class... Results>
void Fail(const Callback& callback, std::exception_ptr error, Results&&... results) {
    if (!callback) std::rethrow_exception(error);
    callback(std::forward<Results>(results)..., error);
}

}  // namespace

std::string Kovra::LeaderboardTableName(std::string_view table) {
    // These spellings share one table. The match is case-sensitive, so "DEFAULT" is passed on as a
    // table of its own.
    if (table.empty() || table == "highscores" || table == "default" || table == "Default") return kDefaultTable;
    RequirePrintableAscii("The leaderboard table name", table, kMaxTableName);
    return std::string(table);
}

std::string Kovra::LeaderboardModeName(LeaderboardMode mode) {
    switch (mode) {
        case LeaderboardMode::Today: return "today";
        case LeaderboardMode::Last7Days: return "last7days";
        case LeaderboardMode::Last30Days: return "last30days";
        case LeaderboardMode::AllTime: break;
    }
    return "alltime";
}

// The switch to reverse order is one-way: clearing TimerLeaderboard later does not undo it here.
// Posting and both reads call this before they send highest(!ReverseLeaderboard), so for a timer
// board all three send false and agree on the order.
void Kovra::ApplyLeaderboardOrder() {
    if (!ReverseLeaderboard) ReverseLeaderboard = TimerLeaderboard;
}

// ---------------------------------------------------------------------------------------------
// Posting

void Kovra::PostHighscore(std::int32_t score, const std::string& leaderboardTable,
                          ResultCallback<std::int64_t> callback) {
    User::SetCurrentScore(score);
    // The score is kept as the current score even without a login, but nothing is sent and the
    // callback is not called. SubmitScore is the variant that reports a missing login.
    if (!User::LoggedIn()) return;
    try {
        LeaderboardTable = LeaderboardTableName(leaderboardTable);
        PostHighscoreTo(score, LeaderboardTable, std::move(callback));
    } catch (...) {
        Fail(callback, std::current_exception(), std::int64_t{score});
    }
}

void Kovra::PostHighscore(std::int32_t score, ResultCallback<std::int64_t> callback) {
    User::SetCurrentScore(score);
    if (!User::LoggedIn()) return;
    try {
        // Unlike the overload with a table name, this one leaves LeaderboardTable as it was, so
        // RefreshLeaderboard still reads the table chosen before.
        PostHighscoreTo(score, kDefaultTable, std::move(callback));
    } catch (...) {
        Fail(callback, std::current_exception(), std::int64_t{score});
    }
}

void Kovra::SubmitScore(std::int32_t score, const std::string& leaderboardTable,
                        ResultCallback<std::int64_t> callback) {
    try {
        RequireUserLoggedIn(true);
    } catch (...) {
        // The callback is moved only after this check, so it is still intact here; the return
        // keeps a refused score from being posted or recorded as the current one.
        Fail(callback, std::current_exception(), std::int64_t{score});
        return;
    }
    PostHighscore(score, leaderboardTable, std::move(callback));
}

// Reads User::Current without a null test, so callers must have checked the login first.
void Kovra::PostHighscoreTo(std::int32_t score, const std::string& table, ResultCallback<std::int64_t> callback) {
    ApplyLeaderboardOrder();
    PlayerScore record;
    record.playerid(User::Current->Pid);
    record.playername(User::Current->Nickname);
    record.points(score);
    record.table(table);
    record.allowduplicates(false);
    record.highest(!ReverseLeaderboard);
    // Checked before the callback is taken, so a refusal still reaches it.
    PLeaderboards& leaderboards = Tallyon::Leaderboards();
    // The reply's error, null on success, goes to the callback along with the posted score.
    // Without a callback a failure is thrown out of this handler into whatever invoked it.
    leaderboards.Save(record, [score, callback = std::move(callback)](const PResponse& response) {
        const std::exception_ptr error = GenerateTallyonException(response);
        if (callback)
            callback(score, error);
        else if (error)
            std::rethrow_exception(error);
    });
}

void Kovra::SubmitHighScore(std::int32_t highscore, const std::string& leaderboardTable) {
    // Done outside any try block, so a bad table name throws to the caller before a login is
    // started.
    const std::string table = LeaderboardTableName(leaderboardTable);
    // Login and posting can finish after the client is gone, so the lambdas hold a handle and test
    // it before use.
    engine::Handle<Kovra> self = this;
    auto post = [self, highscore, table] {
        if (!self) return;
        auto showTable = [self, table](std::int64_t, std::exception_ptr error) {
            if (!error && self) self->Leaderboard(table, nullptr);
        };
        if (table == kDefaultTable)
            self->PostHighscore(highscore, showTable);
        else
            self->PostHighscore(highscore, table, showTable);
    };
    if (User::LoggedIn()) {
        post();
        return;
    }
    // The login's own error is ignored; LoggedIn decides whether to post.
    Login([post](std::exception_ptr) {
        if (!User::LoggedIn()) return;
        engine::Log::Info("User logged in: Nickname " + User::Current->Nickname);
        post();
    });
}

// ---------------------------------------------------------------------------------------------
// Reading

void Kovra::Leaderboard(const std::string& leaderboardTable, LeaderboardCallback callback,
                        std::optional<std::int32_t> pageNumber, std::optional<LeaderboardMode> mode,
                        std::optional<bool> allowDuplicateResults) {
    // Set once this call has disabled interaction, so that the catch block re-enables it just in
    // that case; after a successful start the reply handler in ListLeaderboard does so.
    bool waiting = false;
    try {
        RequireAppId();
        const std::string table = LeaderboardTableName(leaderboardTable);
        SetInteractable(false);
        waiting = true;
        Highscores.clear();
        // Pages start at 1, so 0 or -3 becomes 1. An omitted mode or duplicates option keeps the
        // value of the previous call.
        if (pageNumber) LeaderboardPage = std::max<std::int32_t>(*pageNumber, 1);
        if (mode) LeaderboardModeValue = *mode;
        if (allowDuplicateResults) AllowDuplicateLeaderboardResults = *allowDuplicateResults;
        LeaderboardTable = table;
        // No page number means a fresh opening: it starts at page 1 and also reads the player's
        // best score, which a call with a page, such as a refresh, skips.
        if (!pageNumber) {
            LeaderboardPage = 1;
            if (User::LoggedIn()) ReadBestScore(LeaderboardTable, nullptr);
        }
        // The callback is kept for later, not called with this page. A call without one, such as a
        // refresh, leaves the earlier callback in place.
        if (callback) ClosedLeaderboard = callback;
        if (KovraGui* gui = Gui.get()) gui->Cfsm.SetState<LeaderboardState>();
        ListLeaderboard();
    } catch (...) {
        if (waiting) SetInteractable(true);
        Fail(callback, std::current_exception(), std::vector<Highscore>{});
    }
}

void Kovra::Leaderboard(LeaderboardCallback callback, std::optional<std::int32_t> pageNumber,
                        std::optional<LeaderboardMode> mode, std::optional<bool> allowDuplicateResults) {
    Leaderboard(kDefaultTable, std::move(callback), pageNumber, mode, allowDuplicateResults);
}

void Kovra::ListLeaderboard() {
    ApplyLeaderboardOrder();
    PLeaderboardOptions options;
    options.table(LeaderboardTable);
    options.page(LeaderboardPage);
    options.perpage(HighscoresPerLeaderboardPage);
    options.highest(!ReverseLeaderboard);
    options.allowduplicates(AllowDuplicateLeaderboardResults);
    options.mode(LeaderboardModeName(LeaderboardModeValue));
    engine::Handle<Kovra> self = this;
    Tallyon::Leaderboards().List(options, [self](const std::vector<PlayerScore>& scores, std::int32_t,
                                                 const PResponse& response) {
        if (!self) return;
        const std::exception_ptr error = GenerateTallyonException(response);
        // Comes before the error test, so a failed read does not leave interaction disabled.
        self->SetInteractable(true);
        self->LeaderboardException = error;
        KovraGui* gui = self->Gui.get();
        if (error) {
            if (gui) gui->ApiException(error);
            return;
        }
        // Cleared again because two overlapping reads would otherwise append both pages.
        self->Highscores.clear();
        for (const PlayerScore& score : scores) self->Highscores.push_back(PageEntry(score));
        if (gui)
            if (auto* screen = gui->Cfsm.GetState<LeaderboardState>()) screen->LeaderboardsUpdated(self->Highscores);
    });
}

void Kovra::RefreshLeaderboard() {
    const KovraGui* gui = Gui.get();
    if (!gui || !gui->Cfsm.IsActive<LeaderboardState>())
        throw InvalidOperationException("RefreshLeaderboard must be called while leaderboard is active.");
    Leaderboard(LeaderboardTable, nullptr, LeaderboardPage, LeaderboardModeValue);
}

// ---------------------------------------------------------------------------------------------
// Best score and rank

void Kovra::GetBestScore(const std::string& leaderboardTable, ErrorCallback callback) {
    try {
        RequireUserLoggedIn(true);
        ReadBestScore(LeaderboardTableName(leaderboardTable), callback);
    } catch (...) {
        Fail(callback, std::current_exception());
    }
}

void Kovra::GetBestScore(ErrorCallback callback) { GetBestScore(kDefaultTable, std::move(callback)); }

// Needs a logged-in user, as Pid is read from User::Current; GetBestScore and Leaderboard both
// check first.
void Kovra::ReadBestScore(const std::string& table, ErrorCallback callback) {
    BestScoreList.clear();
    ApplyLeaderboardOrder();
    PLeaderboardOptions options;
    options.table(table);
    options.highest(!ReverseLeaderboard);
    options.playerid(User::Current->Pid);
    engine::Handle<Kovra> self = this;
    Tallyon::Leaderboards().List(options, [self, callback](const std::vector<PlayerScore>& scores, std::int32_t,
                                                           const PResponse& response) {
        if (!self) return;
        const std::exception_ptr error = GenerateTallyonException(response);
        self->LeaderboardException = error;
        if (error) {
            if (KovraGui* gui = self->Gui.get()) gui->ApiException(error);
            // The caller hears of the failure too; its wait would otherwise never end.
            if (callback) callback(error);
            return;
        }
        for (const PlayerScore& score : scores) {
            Highscore entry;
            entry.Score = score.points();
            entry.Rank = score.rank();
            self->BestScoreList.push_back(entry);
        }
        // The first entry returned counts as the best. An empty reply gives a default entry, so
        // score 0 and rank 0 are passed on.
        const Highscore best = self->BestScoreList.empty() ? Highscore{} : self->BestScoreList.front();
        User::SetBestScore(ClampedInt32(best.Score));
        // The user may have logged out while the request was under way.
        if (User::Current) User::Current->Rank = ClampedInt32(best.Rank);
        if (callback) callback(nullptr);
    });
}

}  // namespace portal
