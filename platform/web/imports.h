// SPDX-License-Identifier: MIT
// What the web page's script gives the module: the functions it imports.
// Only the wasm32 build includes this; the page defines each one.
#pragma once

#include <stdint.h>

#define DOCVIEW_WEB_IMPORT(name) \
  __attribute__((import_module("docview"), import_name(#name)))

extern "C" {

// Returns the next key as scan code << 8 | character. When the page has
// none yet, the module is suspended here and resumed with the key.
DOCVIEW_WEB_IMPORT(wait_key) uint32_t docview_wait_key();

// Starts an output: a download named `name` (printer < 0), or the text
// for the browser's print dialog. Returns a handle, or -1.
DOCVIEW_WEB_IMPORT(output_open)
int32_t docview_output_open(const char* name, int32_t printer);
DOCVIEW_WEB_IMPORT(output_write)
void docview_output_write(int32_t handle, const uint8_t* data, uint32_t count);
// A file name DOS could not create: nothing is written; the page tells
// the reader why.
DOCVIEW_WEB_IMPORT(output_refused)
void docview_output_refused(const char* name);
// Ends an output: the download is offered or the print dialog opened.
DOCVIEW_WEB_IMPORT(output_close) void docview_output_close(int32_t handle);
}
