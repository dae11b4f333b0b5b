#pragma once
// A wheel of fortune (one component per wheel design, on the wheel object that turns): a spin,
// free once a day or paid in coins, slows down on its own; the angle where the wheel stops picks
// the prizes (coins, a bike or fuel bars) from the wheel's prize table.
//
// The wheel turns about its own z axis, counter-clockwise on screen. A prize wins when the stop
// angle lies strictly between its minAngle and maxAngle, so a wheel that stops on a border pays
// nothing. Also here: RandomlyWheelOfFortune, which shows one of the screen's wheel designs at
// random, and FreeSpin, which brings the free spin back a day after it was used.
//
// Every screen reference is optional; a missing one is skipped.

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"

namespace audio {
class AudioClip;
}
namespace ui {
class Text;
}

namespace economy {

class SpiningManager : public engine::Component {
public:
    using ObjectRef = engine::Handle<engine::GameObject>;

    // One entry of a prize table; when several kinds are set, cash wins over bike, bike over fuel.
    struct prize {
        int minAngle = 0;
        int maxAngle = 0;
        std::string prizename;
        int fuelAmount = 0;
        int bikeNumber = 0;
        int cashAmount = 0;
        bool fuel = false;
        bool bike = false;
        bool cash = false;
        engine::Template priceImage;  // builds the prize's picture
    };

    static constexpr float kCelebrationSeconds = 4;

    int section = 8;
    int spinPrice = 100;
    std::vector<prize> Prizes;
    std::vector<std::string> PrizeName;  // diagnostics only
    engine::Handle<ui::Text> winText;
    ObjectRef spinFreeButton;     // carries a ui::Button
    ObjectRef spinButtonForCash;  // carries a ui::Button
    ObjectRef blastParticles;
    std::shared_ptr<const audio::AudioClip> burstCrackers;  // played on the wheel's own audio source
    ObjectRef wonPanel;           // its animator's bool "Start" is on while the celebration lasts
    ObjectRef priceImageShowing;  // holds the won prize's picture
    // The lacking-coins panel of a scene without a garage screen (the garage's is used when there).
    ObjectRef shop;

    // 360 / sections in whole degrees.
    static int TotalAngle(int sections) { return sections > 0 ? 360 / sections : 0; }
    // The stop angle as it is judged: the wheel's z rotation rounded, halves to even.
    static int FinalAngleOf(float degrees);
    // Indexes of the prizes that win at `angle`, in table order.
    static std::vector<std::size_t> PrizesAt(const std::vector<prize>& table, int angle);

    void StartSpinning();
    void StopParticles();
    void CashUpgrade(int amount);
    void BikeUnlocked(int bikeNumber);
    void MoreFuel(int fuelAmount);

    bool spinning() const { return m_spinning; }
    int finalAngle() const { return m_finalAngle; }
    float startingValueRotation() const { return m_startingValueRotation; }

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    std::string TypeName() const override { return "SpiningManager"; }

private:
    engine::Task Spin();
    void Settle();
    void Pay(const prize& p);
    void ShowButtons();
    void SetCashButtonUsable(bool usable);

    float totalAngle = 0;
    float m_startingValueRotation = 0;
    int m_finalAngle = 0;
    bool m_spinning = false;
};

class RandomlyWheelOfFortune : public engine::Component {
public:
    std::vector<engine::Handle<engine::GameObject>> wheels;
    // Shows one design picked at random (never while one of them is spinning).
    void RandomizeWheels();
    int selectedWheel() const { return m_selectedWheel; }
    void OnEnable() override { RandomizeWheels(); }
    bool WantsFrameCallbacks() const override { return false; }
    std::string TypeName() const override { return "RandomlyWheelOfFortune"; }

private:
    int m_selectedWheel = 0;
};

class FreeSpin : public engine::Component {
public:
    static constexpr int kHoursBetweenFreeSpins = 24;
    static inline engine::Handle<FreeSpin> instance;
    // "FreeSpinTime" := now.
    void SpinTimeCounterBegin();
    // Brings the free spin back when a whole day has passed since the last one. Runs when the
    // object is created, before any wheel of the scene decides which button to show.
    void Awake() override;
    bool WantsFrameCallbacks() const override { return false; }
    std::string TypeName() const override { return "FreeSpin"; }
};

}  // namespace economy
