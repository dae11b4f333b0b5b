#pragma once
// Containers that place their children: in a row (HorizontalLayout), a column (VerticalLayout)
// or a grid (GridLayout), for lists whose children are created at run time.
//
// The layout pass arranges a group's children before laying them out: each laid-out child gets
// point anchors at the group's top-left corner, a size and a position, in sibling order. Children
// that are inactive, have no Rect, or carry a LayoutElement with ignoreLayout are left alone.
// A child's own size is its LayoutElement's preferred size when set, else the preferred size of
// its own fitting layout group, else its sizeDelta (texts and images have no size of their own).
// With fitWidth/fitHeight the group resizes itself to its children (the scroll view's content
// then grows with the list).

#include <vector>

#include "platform/engine/Component.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Text.h"

namespace ui {

class Rect;

struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;
};

// Per-child overrides of the size a layout group gives it.
class LayoutElement : public engine::Component {
public:
    bool ignoreLayout = false;
    float preferredWidth = -1;   // negative: not set
    float preferredHeight = -1;
    bool WantsFrameCallbacks() const override { return false; }
};

class LayoutGroup : public engine::Component {
public:
    Padding padding;
    // Places the block of children inside the group (and each child across a row or column).
    TextAnchor childAlignment = TextAnchor::UpperLeft;
    bool fitWidth = false;
    bool fitHeight = false;

    // The layout pass (UiSystem) finds the children and their own sizes and calls these.
    // The size the children need, padding included (reference units); `width` is the group's
    // current width.
    virtual Vec2 PreferredSize(const std::vector<Vec2>& childSizes, float width) const = 0;
    // Sets the children's rect fields inside a group of the given size.
    virtual void Arrange(Vec2 groupSize, const std::vector<Rect*>& children, const std::vector<Vec2>& childSizes) = 0;

    // Positions a child with its top-left corner at `topLeft` (group space from its top-left).
    static void Place(Rect& child, Vec2 topLeft, Vec2 size);

    bool WantsFrameCallbacks() const override { return false; }
};

// Row or column; the shared part of HorizontalLayout and VerticalLayout.
class LinearLayout : public LayoutGroup {
public:
    float spacing = 0;
    // A fixed size for every child per axis; 0 or less keeps each child's own size.
    Vec2 childSize{0, 0};
    // Children take the group's whole height (rows) or width (columns), minus the padding.
    bool expandCrossAxis = false;

    Vec2 PreferredSize(const std::vector<Vec2>& childSizes, float width) const override;
    void Arrange(Vec2 groupSize, const std::vector<Rect*>& children, const std::vector<Vec2>& childSizes) override;

protected:
    explicit LinearLayout(int axis) : m_axis(axis) {}

private:
    Vec2 SizeOf(Vec2 own, Vec2 groupSize, bool forPreferred) const;
    int m_axis;  // 0: left to right, 1: top to bottom
};

class HorizontalLayout : public LinearLayout {
public:
    HorizontalLayout() : LinearLayout(0) {}
};

class VerticalLayout : public LinearLayout {
public:
    VerticalLayout() : LinearLayout(1) {}
};

class GridLayout : public LayoutGroup {
public:
    enum class Corner { UpperLeft, UpperRight, LowerLeft, LowerRight };
    enum class Axis { Horizontal, Vertical };
    enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };

    Vec2 cellSize{100, 100};
    Vec2 spacing{0, 0};
    Corner startCorner = Corner::UpperLeft;
    Axis startAxis = Axis::Horizontal;  // Horizontal fills rows first
    Constraint constraint = Constraint::Flexible;
    int constraintCount = 2;

    Vec2 PreferredSize(const std::vector<Vec2>& childSizes, float width) const override;
    void Arrange(Vec2 groupSize, const std::vector<Rect*>& children, const std::vector<Vec2>& childSizes) override;
    // Columns and rows used for `count` children in a group `width` wide (the flexible case fits
    // as many columns as the width allows, or a square when the width itself fits the grid).
    void GridShape(int count, float width, int& columns, int& rows) const;
};

}  // namespace ui
