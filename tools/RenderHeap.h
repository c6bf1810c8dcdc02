#pragma once

/** Sets the heap up for rendering: large blocks on transparent huge pages, and freed memory kept
    for the next file of a batch rather than handed back to the system. Call it first thing, before
    anything large is allocated; it changes nothing a render computes. */
void prepareRenderHeap();
