// The product's version, in the form both C++ and the resource compiler read
// (plain macros only: windres runs this through the C preprocessor).
#pragma once

#define FENWISP_VERSION_MAJOR 1
#define FENWISP_VERSION_MINOR 0
#define FENWISP_VERSION_BUILD 0
#define FENWISP_VERSION_TEXT "1.0.0"
#define FENWISP_FULL_NAME "Tarnwick Fenwisp 2000 Pro"
#define FENWISP_MAKER "Tarnwick"
