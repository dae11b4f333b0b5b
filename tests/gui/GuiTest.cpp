// The immediate-mode GUI facade: rich text, buttons, fields, toggles, scroll views and scale.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "platform/gui/Gui.h"
#include "support/ImGuiHarness.h"

namespace {

using engine::Color;
using gui::TextRun;

// ParseRichText gives text outside a span the base colour, and closing a nested span returns to
// the colour around it: in the third case "d" is red again after the grey "c", and "e" is black.
TEST(RichText, SplitsColourSpans) {
    const Color base = Color::Black();
    const Color grey{128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1};
    const Color blue{0x33 / 255.0f, 0x5E / 255.0f, 0xA7 / 255.0f, 1};
    const Color red{1, 0, 0, 1};
    struct Case {
        const char* text;
        std::vector<TextRun> runs;
    } cases[] = {
        {"plain", {{"plain", base}}},
        {"<color=grey>Personal best:</color><color=#335EA7> 01:23:456</color>",
         {{"Personal best:", grey}, {" 01:23:456", blue}}},
        {"a<color=red>b<color=grey>c</color>d</color>e", {{"a", base}, {"b", red}, {"c", grey}, {"d", red}, {"e", base}}},
        {"<color=#ff000080>x</color>", {{"x", Color{1, 0, 0, 128 / 255.0f}}}},
        // Tags that do not read are text; a stray closing tag too; an open span runs to the end.
        {"<b>bold</b> <color=nosuch>x", {{"<b>bold</b> <color=nosuch>x", base}}},
        {"</color>tail", {{"</color>tail", base}}},
        {"<color=RED>open", {{"open", red}}},
        {"<color=#12345>odd", {{"<color=#12345>odd", base}}},
    };
    for (const Case& c : cases) EXPECT_EQ(gui::ParseRichText(c.text, base), c.runs) << c.text;
}

class GuiFacade : public ::testing::Test {
protected:
    guitest::ImGuiHarness imgui;
};

TEST_F(GuiFacade, ButtonReportsTheReleaseOverItselfAtTheGivenScaleAndNotWhenDisabled) {
    int presses = 0;
    bool enabled = true;
    // The GUI is drawn afresh each frame, so the lambda takes presses and enabled by reference: a
    // change between frames shows in the next one.
    const auto draw = [&] {
        gui::Pass pass(2);
        gui::Area area({0, 0, 400, 300});
        gui::SetEnabled(enabled);
        gui::GuiStyle style;
        if (gui::Button({100, 50, 100, 30}, "Go", style)) ++presses;
    };
    imgui.Click(150, 60, draw);  // inside at scale 1, outside at scale 2
    EXPECT_EQ(presses, 0);
    imgui.Click(300, 130, draw);  // (150, 65) in GUI units
    EXPECT_EQ(presses, 1);
    // Pressed inside, released outside: no press.
    imgui.MoveMouse(300, 130);
    // Hover, press and release each get a frame of their own. The release at pixel (10, 10) is (5,
    // 5) in GUI units, outside the button, so the count shows that the press alone does not fire.
    imgui.Frame(draw);
    imgui.SetMouseDown(true);
    imgui.Frame(draw);
    imgui.MoveMouse(10, 10);
    imgui.SetMouseDown(false);
    imgui.Frame(draw);
    EXPECT_EQ(presses, 1);
    enabled = false;
    imgui.Click(300, 130, draw);
    EXPECT_EQ(presses, 1);
}

TEST_F(GuiFacade, TextFieldsTakeTypedTextUpToTheirLimitAndForgetWhatTheyHeld) {
    std::string email = "a";
    std::string password;
    const auto draw = [&] {
        gui::Pass pass(1);
        gui::Area area({0, 0, 400, 300});
        gui::GuiStyle style;
        gui::TextField({10, 10, 200, 28}, email, style, 8);
        gui::PasswordField({10, 50, 200, 28}, password, style);
    };
    imgui.Click(100, 20, draw);
    EXPECT_TRUE(gui::TypingInTextField() || ImGui::GetIO().WantTextInput);
    // The x after \x01 also ends the hex escape; a letter from a to f there would become part of
    // it.
    imgui.Type("bcé\x01xyzw");  // a control character is dropped; the limit counts bytes, whole characters only
    imgui.Frame(draw);
    // 3 bytes for abc, 2 for é in UTF-8 and 3 for xyz make 8, so w finds no room.
    EXPECT_EQ(email, "abcéxyz");

    imgui.Click(100, 60, draw);
    imgui.Type("s3cret");
    imgui.Frame(draw);
    EXPECT_EQ(password, "s3cret");
    EXPECT_EQ(email, "abcéxyz");

    // ImGui keeps the text being edited in a buffer of its own, so the password lives on there
    // apart from the caller's string.
    gui::ForgetTextFieldMemory();
    imgui.Frame(draw);
    imgui.Frame(draw);
    EXPECT_FALSE(ImGui::GetIO().WantTextInput);
    const ImGuiInputTextState& state = ImGui::GetCurrentContext()->InputTextState;
    // Built from the whole Size, not up to the first null byte, so leftovers behind a terminator
    // are searched too.
    const std::string held(state.TextA.Data ? state.TextA.Data : "", static_cast<std::size_t>(state.TextA.Size));
    EXPECT_EQ(held.find("s3cret"), std::string::npos);
    // No field has the focus now, so the typing goes nowhere, and the caller's own string stays as
    // it was.
    imgui.Type("more");
    imgui.Frame(draw);
    EXPECT_EQ(password, "s3cret");
}

TEST_F(GuiFacade, ToggleFlipsOnPress) {
    bool on = false;
    const auto draw = [&] {
        gui::Pass pass(1);
        gui::Area area({0, 0, 400, 300});
        // The caller holds the state: Toggle takes the old value and returns the new one.
        on = gui::Toggle({10, 10, 150, 20}, on, "Sound", gui::GuiStyle{});
    };
    imgui.Click(20, 20, draw);
    EXPECT_TRUE(on);
    imgui.Click(20, 20, draw);
    EXPECT_FALSE(on);
}

TEST_F(GuiFacade, ScrollViewMovesItsContentWithTheWheel) {
    engine::Vec2 scroll;
    std::vector<int> pressed;
    const auto draw = [&] {
        gui::Pass pass(1);
        gui::Area area({0, 0, 400, 300});
        // The position goes in and comes back each frame, and 100 units of the 1000 high content
        // show at once.
        scroll = gui::BeginScrollView({50, 50, 200, 100}, scroll, {0, 0, 180, 1000}, true);
        for (int i = 0; i < 10; ++i)
            if (gui::Button({0, static_cast<float>(i) * 100, 180, 90}, "row" + std::to_string(i), gui::GuiStyle{}))
                pressed.push_back(i);
        gui::EndScrollView();
    };
    imgui.Click(100, 100, draw);
    EXPECT_EQ(pressed, std::vector<int>{0});
    imgui.MoveMouse(100, 100);
    ImGui::GetIO().MouseWheel = -5;  // down
    imgui.Frame(draw);
    ImGui::GetIO().MouseWheel = 0;
    imgui.Frame(draw);
    EXPECT_GT(scroll.y, 50);
    // The caller may set the position itself.
    scroll = {0, 300};
    imgui.Frame(draw);
    imgui.Click(100, 60, draw);  // content y 310: row 3
    // The value must survive the frames of the click: the place the wheel had reached may not
    // override the one the caller set.
    EXPECT_EQ(scroll.y, 300);
    EXPECT_EQ(pressed.back(), 3);
}

TEST(GuiTexture, UploadsThroughTheBackEndOnceAndAgainAfterItChanges) {
    int created = 0, destroyed = 0;
    // The count rises before it becomes the handle, so the first handle is 1, not null.
    gui::SetTextureBackend({[&](const gui::Texture& t) {
                                ++created;
                                EXPECT_EQ(t.rgba().size(), 4u);
                                return reinterpret_cast<void*>(static_cast<std::uintptr_t>(created));
                            },
                            [&](void*) { ++destroyed; }});
    {
        // The block ends the texture's life before the destroy count is read.
        auto pixel = gui::Texture::Solid({1, 0, 0, 1});
        EXPECT_EQ(pixel->rgba(), (std::vector<std::uint8_t>{255, 0, 0, 255}));
        EXPECT_NE(pixel->id(), nullptr);
        pixel->id();
        EXPECT_EQ(created, 1);
        gui::SetTextureBackend(gui::TextureBackend{[&](const gui::Texture&) {
                                                       ++created;
                                                       return reinterpret_cast<void*>(std::uintptr_t{99});
                                                   },
                                                   [&](void*) { ++destroyed; }});
        EXPECT_EQ(pixel->id(), reinterpret_cast<void*>(std::uintptr_t{99}));
        EXPECT_EQ(created, 2);
    }
    EXPECT_EQ(destroyed, 1);  // only the current back end's upload is released
    // The back end outlives this test, while its lambdas refer to the local counters. Without this
    // reset a later texture would call into variables that are gone.
    gui::SetTextureBackend({});
    // 2 by 2 pixels of four bytes need 16, and 3 are given.
    EXPECT_EQ(gui::Texture(2, 2, {1, 2, 3}).width(), 0);  // pixels that do not match the size
}

}  // namespace
