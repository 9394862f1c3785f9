#pragma once
// Torvane's own extension of the render action, not part of OpenFX: a host
// that knows it hands the effect, beside the output image, images for the
// passes of the same render, so one render fills the element and every pass.
// A host without it renders as any other: the effect reads both properties
// leniently and fills the output image alone.

// Render-action inArgs, both of the same dimension N.
// The pass each image is for (string x N): one of the names below.
#define kTorvanePropPassNames "TorvanePropPassNames"
// The images (pointer x N): image property sets laid out as clipGetImage
// returns them (RGBA float, bounds, row bytes, premultiplication), handed over
// to the effect, which releases each with clipReleaseImage like a fetched one.
#define kTorvanePropPassImages "TorvanePropPassImages"

// The passes: each light premultiplied in R, G, B with the element's alpha in A.
#define kTorvanePassFlame "flame"
#define kTorvanePassGlow "glow"
#define kTorvanePassSparks "sparks"
#define kTorvanePassSmoke "smoke"
#define kTorvanePassSpill "spill"
// The element's alpha in R, G, B and A.
#define kTorvanePassAlpha "alpha"
// Camera depth in R, G and B (0 where there is none), the element's alpha in A.
#define kTorvanePassDepth "Z"

// Deep data, a pixel's samples front to back (3D modes): "deep.K" holds
// sample K's premultiplied RGBA, "deepZ.K" its front camera depth in R, its
// back depth in G and 1 in B where the pixel has a sample K (all 0 where it
// has not), K from 0. How many K a host hands over is the most samples a
// pixel gets (at most 64). A deep render fills no other pass.
#define kTorvanePassDeepColour "deep."
#define kTorvanePassDeepDepth "deepZ."
#define kTorvaneMaxDeepSamples 64
