#pragma once
// The loading screen: loads a scene in the background as soon as it first runs and shows the
// progress as "LOADING" and a percentage; the engine switches to the scene when it is built. Its
// three buttons open store pages whose addresses are deployment settings.

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"

namespace ui {
class Text;
}

namespace flow {

class LoadingScreen : public engine::Component {
public:
    int _LevelIndex = 1;  // the scene to load
    engine::Handle<ui::Text> _LoadingLabel;

    // "LOADING\n", the progress as a whole percentage, " %".
    static std::string Caption(float progress);
    // Shows `panel` and loads scene `index` behind it: through the panel's loading screen when it
    // has one (the load starts when that first runs), else straight away in the background. A
    // panel already on show loads nothing a second time.
    static void ShowAndLoad(const engine::Handle<engine::GameObject>& panel, engine::Engine& engine, int index);

    // The studio's page, the app-store page and the other store's page.
    void PelgoButton();
    void AppStoreButton();
    void GooglePlayButton();

    void Start() override;
    std::string TypeName() const override { return "LoadingScreen"; }

private:
    engine::Task Load();
};

}  // namespace flow
