// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChartPointer.h"

#include "ChartModel.h"

#include <cstdlib>

// Turns mouse presses, moves and releases into calls on the chart model, and reports in a
// PointerResponse what the front-end has to repaint or do next. A press picks one drag (cursor,
// trigger mark, rubber band or pan) and records it in the members; later moves feed that drag, and
// the release completes it. The model is held by reference, so it must outlive this object. With
// no button held, moves drive the read-out instead.
ChartPointer::ChartPointer(ChartModel &model)
    : m_model(model)
{
}

std::optional<PixelRect> ChartPointer::rubberBand() const
{
    if (!m_zooming)
        return std::nullopt;
    // An unmoved press gives an empty rectangle at its point, while nullopt means there is no band
    // at all.
    if (m_dragAt == m_dragOrigin)
        return PixelRect{m_dragOrigin.x, m_dragOrigin.y, 0, 0};
    // Sorting the corners lets the drag run in any direction: from (50, 40) to (20, 70) the
    // corners are (20, 40) and (50, 70).
    return PixelRect::fromCorners(std::min(m_dragOrigin.x, m_dragAt.x), std::min(m_dragOrigin.y, m_dragAt.y),
                                  std::max(m_dragOrigin.x, m_dragAt.x), std::max(m_dragOrigin.y, m_dragAt.y));
}

// Forgets the drag but undoes nothing in the model: a cursor, mark or pan already moved stays
// where it is.
PointerResponse ChartPointer::cancelDrag()
{
    PointerResponse response;
    // Read before m_zooming is cleared, so that the caller learns a visible band has to go.
    response.bandChanged = m_zooming;
    m_zooming = false;
    m_triggerDrag = ChartModel::TriggerMark::None;
    m_cursorDrag = 0;
    m_panning = false;
    m_panStarted = false;
    return response;
}

// A drag whose button is no longer held lost its release on the way.
void ChartPointer::endStaleDrag(ButtonsHeld held, PointerResponse &response)
{
    if (((m_zooming || m_triggerDrag != ChartModel::TriggerMark::None || m_cursorDrag != 0) && !held.left) || (m_panning && !held.right))
        response.bandChanged = cancelDrag().bandChanged;
}

PointerResponse ChartPointer::press(PointerButton button, PixelPoint at, ButtonsHeld held)
{
    PointerResponse response;
    endStaleDrag(held, response);
    if (isDragging()) { // another button during a drag: nothing more
        response.accepted = true;
        return response;
    }
    // The area is widened by PressSlack on each side, so a press just outside the plot still
    // counts.
    if (!m_model.plotArea().adjusted(-PressSlack, -PressSlack, PressSlack, PressSlack).contains(at))
        return response;
    response.accepted = true;
    response.repaint = m_model.hideReadout(); // a drag may start
    // Control wins when both keys are down. The tests below run in order of priority: trigger
    // mark, then cursor line, then rubber band; each assignment inside a condition leaves its drag
    // unset when nothing is hit.
    if (button == PointerButton::Left && (held.control || held.shift)) {
        // Placed here, and it follows the pointer while the button is held.
        m_cursorDrag = held.control ? 1 : 2;
        if (m_model.placeCursor(m_cursorDrag, at))
            response.repaint = m_model.plotArea();
    } else if (button == PointerButton::Left && (m_triggerDrag = m_model.triggerMarkAt(at)) != ChartModel::TriggerMark::None) {
        // the mark follows the pointer from here
    } else if (button == PointerButton::Left && (m_cursorDrag = m_model.cursorAt(at)) != 0) {
        // the cursor follows the pointer from here
    } else if (button == PointerButton::Left) {
        m_zooming = true;
        m_dragOrigin = at;
        m_dragAt = at;
        response.bandChanged = true;
    } else if (button == PointerButton::Right) {
        m_panning = true;
        m_panStarted = false;
        m_dragOrigin = at;
        m_panLast = at;
    }
    return response;
}

PointerResponse ChartPointer::move(PixelPoint at, ButtonsHeld held)
{
    PointerResponse response;
    endStaleDrag(held, response);
    response.accepted = true;
    if (m_triggerDrag != ChartModel::TriggerMark::None) {
        if (m_model.dragTriggerMark(m_triggerDrag, at)) {
            response.triggerMoved = true;
            response.repaint = m_model.plotArea();
        }
    } else if (m_cursorDrag != 0) {
        if (m_model.placeCursor(m_cursorDrag, at))
            response.repaint = m_model.plotArea();
    } else if (m_zooming) {
        m_dragAt = at;
        response.bandChanged = true;
    } else if (m_panning) {
        if (!m_model.plotArea().contains(at)) {
            // Leaving the plot ends the pan for good; the later right release then matches no drag
            // and asks for no menu.
            m_panning = false;
        } else if (m_panStarted || std::abs(at.x - m_dragOrigin.x) + std::abs(at.y - m_dragOrigin.y) > ClickSlack) {
            // The pan follows the pointer from where the button went down.
            m_panStarted = true;
            // m_panLast is still the press point on the first step, so the distance spent within
            // ClickSlack is not lost.
            m_model.panBy(at.x - m_panLast.x, at.y - m_panLast.y);
            m_panLast = at;
            response.rangeChanged = true;
        }
    } else if (!held.any()) {
        response.repaint = m_model.showReadout(at);
    } else {
        response.accepted = false;
    }
    return response;
}

PointerResponse ChartPointer::release(PointerButton button, PixelPoint at, ButtonsHeld held)
{
    PointerResponse response;
    if (m_triggerDrag != ChartModel::TriggerMark::None && button == PointerButton::Left) {
        response.triggerMoved = m_model.dragTriggerMark(m_triggerDrag, at);
        response.repaint = m_model.plotArea();
        m_triggerDrag = ChartModel::TriggerMark::None;
    } else if (m_cursorDrag != 0 && button == PointerButton::Left) {
        if (m_model.placeCursor(m_cursorDrag, at))
            response.repaint = m_model.plotArea();
        m_cursorDrag = 0;
    } else if (m_zooming && button == PointerButton::Left) {
        m_zooming = false;
        response.bandChanged = true;
        const int dx = at.x - m_dragOrigin.x;
        const int dy = at.y - m_dragOrigin.y;
        // Both extents must exceed ZoomThreshold, otherwise the band just vanishes. Down and to
        // the right zooms in; any other direction undoes, as with dx = -120 and dy = 90.
        if (std::abs(dx) > ZoomThreshold && std::abs(dy) > ZoomThreshold) {
            if (dx > 0 && dy > 0)
                response.rangeChanged = m_model.zoomTo(m_dragOrigin.x, m_dragOrigin.y, at.x, at.y);
            else
                response.rangeChanged = m_model.undoZoom();
        }
    } else if (m_panning && button == PointerButton::Right) {
        m_panning = false;
        // A right press that stayed within ClickSlack is a click, which asks for the menu.
        if (!m_panStarted) {
            response.accepted = true;
            response.menuRequested = true;
            return response;
        }
    } else {
        return response;
    }
    response.accepted = true;
    // The read-out hidden by the press returns once no button is held; its rectangle is joined to
    // the drag's, so neither repaint is dropped.
    if (!held.any())
        response.repaint = response.repaint.united(m_model.showReadout(at));
    return response;
}

PointerResponse ChartPointer::leave()
{
    PointerResponse response = cancelDrag();
    response.repaint = m_model.hideReadout();
    return response;
}
