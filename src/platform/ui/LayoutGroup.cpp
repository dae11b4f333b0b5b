/*
 * Computes sizes and positions for children in a row, column or grid and writes them through
 * LayoutGroup::Place. PreferredSize and Arrange share their size rules, SizeOf for lines and
 * GridShape for grids, so a change there affects both the measured and the placed result. Rows and
 * columns run the same code, with m_axis choosing the main axis and 1 - m_axis the cross axis.
 */
#include "platform/ui/LayoutGroup.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Rect.h"

namespace ui {

namespace {
// Returns a reference so that a component picked at run time can be assigned.
float& Ax(Vec2& v, int axis) { return axis == 0 ? v.x : v.y; }
float Ax(const Vec2& v, int axis) { return axis == 0 ? v.x : v.y; }
}  // namespace

void LayoutGroup::Place(Rect& child, Vec2 topLeft, Vec2 size) {
    child.anchorMin = {0, 0};
    child.anchorMax = {0, 0};
    child.sizeDelta = size;
    // The position is that of the pivot, not the corner: top-left (10, 20), size 100 x 50 and a
    // centred pivot give (60, 45).
    child.anchoredPosition = topLeft + Mul(size, child.pivot);
}

// ---------------------------------------------------------------------------------------------

Vec2 LinearLayout::SizeOf(Vec2 own, Vec2 groupSize, bool forPreferred) const {
    // Later rules win: the child's own size, then a positive childSize, then the expanded cross
    // axis.
    Vec2 size = own;
    if (childSize.x > 0) size.x = childSize.x;
    if (childSize.y > 0) size.y = childSize.y;
    // Measuring skips the expansion because the group's size is not known then; PreferredSize
    // passes an empty one.
    if (expandCrossAxis && !forPreferred) {
        const int cross = 1 - m_axis;
        Ax(size, cross) = cross == 0 ? groupSize.x - padding.left - padding.right : groupSize.y - padding.top - padding.bottom;
    }
    return size;
}

Vec2 LinearLayout::PreferredSize(const std::vector<Vec2>& childSizes, float /*width*/) const {
    float main = 0, cross = 0;
    for (const Vec2& own : childSizes) {
        const Vec2 s = SizeOf(own, {}, true);
        main += Ax(s, m_axis);
        cross = std::max(cross, Ax(s, 1 - m_axis));
    }
    // There is one gap fewer than children. The test also keeps the unsigned subtraction from
    // wrapping at zero.
    if (childSizes.size() > 1) main += spacing * static_cast<float>(childSizes.size() - 1);
    Vec2 out;
    Ax(out, m_axis) = main;
    Ax(out, 1 - m_axis) = cross;
    return out + Vec2{padding.left + padding.right, padding.top + padding.bottom};
}

// childSizes must match children index by index, since sizes built from the one are used to place
// the other.
void LinearLayout::Arrange(Vec2 groupSize, const std::vector<Rect*>& children, const std::vector<Vec2>& childSizes) {
    if (children.empty()) return;
    const Vec2 align = AlignmentFactors(childAlignment);
    const Vec2 padStart{padding.left, padding.top};
    const Vec2 inner{groupSize.x - padding.left - padding.right, groupSize.y - padding.top - padding.bottom};
    const int cross = 1 - m_axis;

    std::vector<Vec2> sizes;
    sizes.reserve(children.size());
    float total = 0;
    for (const Vec2& own : childSizes) {
        sizes.push_back(SizeOf(own, groupSize, false));
        total += Ax(sizes.back(), m_axis);
    }
    // The space left after this total is shared by the alignment: 300 inside, 200 used and a
    // factor of 0.5 start 50 past the padding. A total of 400 starts 50 before it.
    total += spacing * static_cast<float>(children.size() - 1);

    // Like the mainstream layout groups, an overflowing row still follows the alignment.
    float pos = Ax(padStart, m_axis) + (Ax(inner, m_axis) - total) * Ax(align, m_axis);
    for (std::size_t i = 0; i < children.size(); ++i) {
        const Vec2 size = sizes[i];
        Vec2 topLeft;
        Ax(topLeft, m_axis) = pos;
        // Across the line each child is aligned by itself. An expanded child leaves no spare space
        // and starts at the padding.
        Ax(topLeft, cross) = Ax(padStart, cross) + (Ax(inner, cross) - Ax(size, cross)) * Ax(align, cross);
        Place(*children[i], topLeft, size);
        pos += Ax(size, m_axis) + spacing;
    }
}

// ---------------------------------------------------------------------------------------------

void GridLayout::GridShape(int count, float width, int& columns, int& rows) const {
    columns = rows = 0;
    if (count <= 0) return;
    // Counts below 1 act as 1, which keeps the divisions valid.
    const int n = std::max(1, constraintCount);
    switch (constraint) {
        case Constraint::FixedColumnCount:
            // Two children under a limit of 3 use 2 columns, so no empty column widens the block.
            columns = std::min(n, count);
            // Division rounded up: 7 children in 3 columns need 3 rows.
            rows = (count + n - 1) / n;
            return;
        case Constraint::FixedRowCount:
            rows = std::min(n, count);
            columns = (count + n - 1) / n;
            return;
        case Constraint::Flexible:
            break;
    }
    // With fitWidth the width depends on the grid, so it cannot choose the columns. A near square
    // is used instead: 7 children give 3 columns.
    if (fitWidth || width <= 0) {
        columns = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count))));
    } else {
        const float inner = width - padding.left - padding.right;
        // n columns have n - 1 gaps, so one extra gap makes the division exact: (320 + 10) / (100
        // + 10) is 3. The 0.001 keeps an exact fit from losing a column to rounding.
        columns = static_cast<int>(std::floor((inner + spacing.x + 0.001f) / (cellSize.x + spacing.x)));
        // At least one column remains even if a cell is wider than the group.
        columns = std::clamp(columns, 1, count);
    }
    rows = (count + columns - 1) / columns;
}

Vec2 GridLayout::PreferredSize(const std::vector<Vec2>& childSizes, float width) const {
    const int count = static_cast<int>(childSizes.size());
    int columns = 0, rows = 0;
    GridShape(count, width, columns, rows);
    // Without the test, zero columns would subtract one spacing.
    const float w = columns > 0 ? columns * cellSize.x + (columns - 1) * spacing.x : 0;
    const float h = rows > 0 ? rows * cellSize.y + (rows - 1) * spacing.y : 0;
    return {w + padding.left + padding.right, h + padding.top + padding.bottom};
}

void GridLayout::Arrange(Vec2 groupSize, const std::vector<Rect*>& children, const std::vector<Vec2>& /*childSizes*/) {
    const int count = static_cast<int>(children.size());
    int columns = 0, rows = 0;
    GridShape(count, groupSize.x, columns, rows);
    // Must come before the loop's setup, as an empty grid has no rows or columns to divide by.
    if (count == 0) return;
    const Vec2 align = AlignmentFactors(childAlignment);
    const Vec2 block{columns * cellSize.x + (columns - 1) * spacing.x, rows * cellSize.y + (rows - 1) * spacing.y};
    const Vec2 inner{groupSize.x - padding.left - padding.right, groupSize.y - padding.top - padding.bottom};
    // The block is aligned as a whole, so a short last row is not centred by itself.
    const Vec2 start{padding.left + (inner.x - block.x) * align.x, padding.top + (inner.y - block.y) * align.y};
    const bool fromRight = startCorner == Corner::UpperRight || startCorner == Corner::LowerRight;
    const bool fromBottom = startCorner == Corner::LowerLeft || startCorner == Corner::LowerRight;
    for (int i = 0; i < count; ++i) {
        // With 3 columns and 2 rows, child 4 lands in column 1, row 1 when filling rows first, and
        // in column 2, row 0 when filling columns first.
        int col = startAxis == Axis::Horizontal ? i % columns : i / rows;
        int row = startAxis == Axis::Horizontal ? i / columns : i % rows;
        // Mirrors the index, so child 0 of 3 columns goes to column 2.
        if (fromRight) col = columns - 1 - col;
        if (fromBottom) row = rows - 1 - row;
        const Vec2 topLeft{start.x + col * (cellSize.x + spacing.x), start.y + row * (cellSize.y + spacing.y)};
        Place(*children[i], topLeft, cellSize);
    }
}

}  // namespace ui
