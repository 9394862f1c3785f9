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
