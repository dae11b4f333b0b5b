#include "portal/window/KovraGui.h"

#include <memory>

#include "platform/engine/GameObject.h"
#include "portal/core/Kovra.h"
#include "portal/window/Screens.h"
#include "portal/window/ListScreens.h"

namespace portal {

namespace {

// Every 0.1 seconds a dot, three in all, then the window closes. Stops with the window.
engine::Task CR_ClosingDots(engine::Handle<KovraGui> gui) {
    for (int dot = 0; dot < 3; ++dot) {
        co_await engine::WaitForSeconds{0.1f};
        if (!gui) co_return;
        gui->StatusText += ".";
    }
    if (gui) gui->Cfsm.SetState<ClosedState>();
}

}  // namespace

Kovra* KovraGui::client() const { return GetComponent<Kovra>(); }

void KovraGui::Awake() {
    Cfsm.AddState(std::make_unique<ClosedState>(*this));
    Cfsm.AddState(std::make_unique<ClosingState>(*this));
    Cfsm.AddState(std::make_unique<AutoLoginState>(*this));
    Cfsm.AddState(std::make_unique<LoginState>(*this));
    Cfsm.AddState(std::make_unique<RegisterState>(*this));
    Cfsm.AddState(std::make_unique<LeaderboardState>(*this));
    Cfsm.AddState(std::make_unique<ListAchievementsState>(*this));
    Cfsm.AddState(std::make_unique<ListUserLevelsState>(*this));
    Cfsm.SetState<ClosedState>();
}

void KovraGui::Update() { Cfsm.UpdateActiveState(); }

void KovraGui::ServerException(const std::exception_ptr&) {
    Interactable = true;
    SetStatusTextColor(StatusRed);
    StatusText = "Please check your connection. The server may be down for maintenance.";
}

void KovraGui::ApiException(const std::exception_ptr& exception) {
    Interactable = true;
    const std::string message = ErrorMessage(exception);
    if (message.find("key") != std::string::npos || message.find("Key") != std::string::npos) return;
    SetStatusTextColor(KovraBlue);
    StatusText = message;
}

void ClosedState::Enter() {
    Gui.SetDrawing(false);
    if (Kovra* client = Gui.client()) client->CloseGui();
}

void ClosedState::Exit() { Gui.SetDrawing(true); }

void ClosingState::Enter() {
    Gui.StatusText += ". Closing";
    Gui.Interactable = true;
    Gui.StartCoroutine(CR_ClosingDots(&Gui));
}

}  // namespace portal
