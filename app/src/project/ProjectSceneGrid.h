#pragma once

// The JSON form of the scene grid: row and column names, the next cell
// number, the cells in use with their snapshots and parts, and the songs.

#include "common/AiJson.h"
#include "kobu/SceneGrid.h"

#include <juce_core/juce_core.h>

namespace kobu::projectfile
{
/** The most rows and the most columns a read grid gets; further names are
    dropped. Every cell holds a whole session, so this bounds what a damaged
    or crafted file can make the reader allocate. */
inline constexpr int kMaxGridRows = 256;
inline constexpr int kMaxGridCols = 256;

/** {"rows", "cols", "nextNumber", "cells": the cells in use in row-major
    order, "songs" when any row has a launch order}. Cell snapshots are
    written with short player records. The second form gives the value. */
void writeSceneGrid (ai::JsonSink& out, const SceneGrid& grid);
juce::var writeSceneGrid (const SceneGrid& grid);

/** Builds a grid from any value, starting from the default grid, and puts it
    in `into`; never fails. Cells are clamped onto the grid, a cell whose
    snapshot is refused is skipped, strips outside 0..23 are ignored, songs
    for rows the grid lacks are ignored, and the cell numbers are repaired at
    the end. */
void readSceneGrid (const juce::var& value, SceneGrid& into);
} // namespace kobu::projectfile
