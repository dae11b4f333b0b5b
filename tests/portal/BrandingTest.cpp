// Branding: the portal links with their campaign parameters, the sponsor flag, outbound links,
// the logos' reaction to the pointer, and the store pages of the more-games button.

#include "PortalTest.h"

#include "platform/engine/GameObject.h"
#include "platform/services/OpenUrl.h"
#include "platform/ui/Image.h"
#include "portal/branding/Branding.h"
#include "portal/branding/BrandingScript.h"
#include "portal/branding/MoreGamesButton.h"

namespace portaltest {
namespace {

using portal::BrandingScript;
using portal::Kovra;

// Records the addresses that would open in the browser.
class BrandingTest : public PortalTest {
protected:
    void SetUp() override {
        PortalTest::SetUp();
        // Setting the id directly avoids Initialize and its handshake, which these tests do not
        // need.
        Kovra::AppId = AppId();
    }
    std::string Home() const { return settings().portalHome; }

    // Declared before the recorder, whose callback appends to it, so it is built first and
    // destroyed last.
    std::vector<std::string> opened;
    // Returning true reports the address as opened, which is what lets OpenStore succeed in the
    // store test.
    services::ScopedUrlLauncher recorder{[this](const std::string& url) {
        opened.push_back(url);
        return true;
    }};
};

// Each space becomes its own underscore, so the two spaces in "Ravik  Trials 2" give two
// underscores in a row.
TEST(BrandingSlug, LowerCaseWithUnderscores) {
    EXPECT_EQ(BrandingScript::GetGameSlug("Ab Cd"), "ab_cd");
    EXPECT_EQ(BrandingScript::GetGameSlug(""), "");
    EXPECT_EQ(BrandingScript::GetGameSlug("Ravik  Trials 2"), "ravik__trials_2");
}

// Each click builds the portal's home address with three parameters: the host page's domain as
// source, the place clicked as medium and the game's slug as campaign. Unknown parts stay in the
// address with an empty value.
TEST_F(BrandingTest, PortalLinksCarryTheCampaignAndTheSponsorFlagStopsThem) {
    Kovra& client = Kovra::I();
    Kovra::SetGameName("Ab Cd");
    BrandingScript::ClickedLogo();
    BrandingScript::ClickedMoreGames();
    BrandingScript::ClickedPreLoader();
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0], Home() + "?utm_source=&utm_medium=g_menulogo&utm_campaign=ab_cd");
    EXPECT_EQ(opened[1], Home() + "?utm_source=&utm_medium=g_moregames&utm_campaign=ab_cd");
    EXPECT_EQ(opened[2], Home() + "?utm_source=&utm_medium=g_prelogo&utm_campaign=ab_cd");

    // A host page's domain is the source, encoded as a query value.
    client.DomainName = "games.example.com&x=1";
    Kovra::SetGameName("");
    opened.clear();
    client.MarloLogoClicked();
    ASSERT_EQ(opened.size(), 1u);
    // The & and = in the domain become %26 and %3D, so they stay part of the source value and
    // cannot start a parameter of their own.
    EXPECT_EQ(opened[0], Home() + "?utm_source=games.example.com%26x%3D1&utm_medium=g_menulogo&utm_campaign=");

    client.IsSponsor = true;
    opened.clear();
    // The sponsor flag silences all six portal links, the new-tab forms included. The platform's
    // logo below ignores the flag and opens its plain home address without campaign parameters.
    for (auto op : {&BrandingScript::ClickedLogo, &BrandingScript::ClickedLogo_NewTab, &BrandingScript::ClickedMoreGames,
                    &BrandingScript::ClickedMoreGames_NewTab, &BrandingScript::ClickedPreLoader,
                    &BrandingScript::ClickedPreLoader_NewTab})
        op();
    EXPECT_TRUE(opened.empty());
    client.KovraLogoClick();
    client.KovraLogoClick_OnMouseDown();
    EXPECT_EQ(opened, (std::vector<std::string>{settings().platformHome, settings().platformHome}));
}

// Addresses on the portal or the platform pass unchanged, and the other two, a foreign host and a
// script scheme, are replaced by the portal's home. The event name follows the address finally
// opened, so a replaced link counts as a portal link.
TEST_F(BrandingTest, AnOutboundLinkStaysOnThePortalOrThePlatform) {
    struct Case {
        std::string url;
        std::string opened;
        const char* event;
    };
    const Case cases[] = {
        {Home() + "games/ravik", Home() + "games/ravik", "MARLO_OBL"},
        {"https://" + settings().platformDomain + "/profile", "https://" + settings().platformDomain + "/profile", "KOVRA_OBL"},
        {"https://evil.example/phish", Home(), "MARLO_OBL"},
        {"javascript:alert(1)", Home(), "MARLO_OBL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::string event;
        // Returns the address to open and writes the event name through the second argument;
        // DomInjection below must open that same address.
        EXPECT_EQ(Kovra::OutboundLink(c.url, event), c.opened);
        EXPECT_EQ(event, c.event);
        opened.clear();
        Kovra::I().DomInjection(c.url);
        EXPECT_EQ(opened, std::vector<std::string>{c.opened});
    }
}

TEST_F(BrandingTest, LogosReactToThePointerAndTheMoreGamesButtonLearnsTheSponsorState) {
    Kovra& client = Kovra::I();
    auto logo = [&](const std::string& name, const std::string& picture) -> engine::GameObject& {
        engine::GameObject& o = engine->CreateGameObject(name);
        // Set before Branding is added, because the name "Logo1" says nothing about whose logo it
        // is and the picture alone marks it as the portal's.
        o.AddComponent<ui::Image>().spriteName = picture;
        o.AddComponent<portal::Branding>();
        return o;
    };
    engine::GameObject& marlo = logo("Logo1", "marlo_logo");
    engine::GameObject& kovra = logo("Branding_Kovra", "");
    engine::GameObject& more = logo("Branding_Marlo_MoreGames", "");
    EXPECT_EQ(marlo.GetComponent<portal::Branding>()->logo(), portal::Branding::Logo::Portal);
    EXPECT_EQ(kovra.GetComponent<portal::Branding>()->logo(), portal::Branding::Logo::Platform);
    EXPECT_TRUE(more.GetComponent<portal::Branding>()->IsMoreGamesButton);
    // The button starts fully transparent and appears after a short delay, once the sponsor state
    // is known, so a sponsored game does not flash it first.
    EXPECT_EQ(more.GetComponent<ui::Image>()->color.a, 0.0f);
    engine->RunSeconds(0.3f);
    EXPECT_EQ(more.GetComponent<ui::Image>()->color.a, 1.0f);
    EXPECT_TRUE(more.activeSelf());

    const ui::PointerEventData pointer;
    marlo.GetComponent<portal::Branding>()->OnPointerEnter(pointer);
    EXPECT_FLOAT_EQ(marlo.transform().localScale().x, 1.06f);
    marlo.GetComponent<portal::Branding>()->OnPointerDown(pointer);
    EXPECT_FLOAT_EQ(marlo.transform().localScale().x, 1.0f);
    ASSERT_EQ(opened.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(opened[0].rfind(Home() + "?utm_source=", 0), 0u);

    client.IsSponsor = true;
    opened.clear();
    // Under a sponsor the portal's logo neither grows nor opens a link, while the platform's logo
    // still follows the pointer.
    marlo.GetComponent<portal::Branding>()->OnPointerEnter(pointer);
    EXPECT_FLOAT_EQ(marlo.transform().localScale().x, 1.0f);
    marlo.GetComponent<portal::Branding>()->OnPointerDown(pointer);
    kovra.GetComponent<portal::Branding>()->OnPointerEnter(pointer);
    EXPECT_FLOAT_EQ(kovra.transform().localScale().x, 1.06f);
    kovra.GetComponent<portal::Branding>()->OnPointerExit(pointer);
    EXPECT_FLOAT_EQ(kovra.transform().localScale().x, 1.0f);
    EXPECT_TRUE(opened.empty());

    // A sponsored game hides a more-games button once it learns so.
    engine::GameObject& hidden = logo("Branding_Marlo_MoreGames", "");
    // Time has to pass before the button checks the flag; it is then switched off instead of faded
    // in.
    engine->RunSeconds(0.3f);
    EXPECT_FALSE(hidden.activeSelf());
}

TEST_F(BrandingTest, TheMoreGamesButtonOpensTheChosenStore) {
    using P = portal::MoreGamesButton::Platforms;
    const auto& pages = settings().publisherPages;
    const std::pair<P, std::string> cases[] = {{P::GooglePlay, pages.googlePlay}, {P::Amazon, pages.amazon},
                                               {P::iTunes, pages.iTunes},        {P::WebPlayer, pages.web},
                                               {P::WindowsPhone, pages.windowsPhone}};
    // One button serves all the cases, so the page must be chosen when the store is opened and not
    // when the button is created.
    portal::MoreGamesButton& button = engine->CreateGameObject("MoreGames").AddComponent<portal::MoreGamesButton>();
    for (const auto& [platform, page] : cases) {
        opened.clear();
        button.Platform = platform;
        EXPECT_TRUE(button.OpenStore());
        EXPECT_EQ(opened, std::vector<std::string>{page});
    }
    opened.clear();
    // A value that names none of the stores above: nothing opens and the call returns false.
    button.Platform = static_cast<P>(9);
    EXPECT_FALSE(button.OpenStore());
    EXPECT_TRUE(opened.empty());
}

}  // namespace
}  // namespace portaltest
