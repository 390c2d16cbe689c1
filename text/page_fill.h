// SPDX-License-Identifier: MIT
// Host-side text work for the web page: base64 for what it carries, and
// filling the @DOCVIEW_NAME@ places of its template.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace docview {

std::string base64(const uint8_t* bytes, size_t size);

// Each @DOCVIEW_NAME@ whose NAME is in `values` replaced by its value, in
// one pass, so nothing a value holds is ever read as a place. Places not
// in `values` stay as they are, for a later fill.
std::string fill_places(std::string_view page,
                        const std::map<std::string, std::string>& values);

// Text for HTML content and attribute values.
std::string html_escaped(std::string_view utf8);

}  // namespace docview
