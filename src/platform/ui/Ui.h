#pragma once
// The screen UI in one include, for game code that builds or drives screens.
//
//   Canvas.h          root of a screen, reference resolution and scaling, sort order
//   Rect.h            anchored layout rectangles; RectMask clipping
//   Graphic.h         colour, renderer alpha fades, raycast target (base of Image and Text)
//   Image.h           shapes, textures, fill amount (Geometry.h: the fill and shape geometry)
//   Text.h            labels
//   Button.h          pressable controls and their events (Event.h, PointerEvents.h)
//   CanvasGroup.h     opacity groups and their fades
//   ScrollRect.h      scroll views
//   LayoutGroup.h     rows, columns and grids of children
//   Animator.h        state machines over keyframed clips (AnimationClip.h)
//   ParticleEmitter.h particle effects in screen or world space
//   UiSystem.h        layout, pointer dispatch, drawing, scripted presses
//   UiRegistry.h      the components for JSON object trees

#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/ParticleEmitter.h"
#include "platform/ui/Rect.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRegistry.h"
#include "platform/ui/UiSystem.h"
