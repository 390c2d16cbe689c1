# SPDX-License-Identifier: MIT
# find_package(docview): the docbind program as docview::docbind and the
# function docview_bind_document.
include(${CMAKE_CURRENT_LIST_DIR}/docbindTargets.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/DocviewBind.cmake)
