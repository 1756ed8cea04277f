# Precompiled headers: the heavy third-party headers most of a target's
# sources include, parsed once per target instead of once per source.
#
# Only headers from outside the project, named with angle brackets, so the
# precompiled header reads the same in every checkout and the compiler cache
# still hits in a fresh clone (it needs CCACHE_SLOPPINESS=pch_defines,
# time_macros, which the Makefile sets). A target gets a set only where it
# pays: loading a large precompiled header costs a source that uses little of
# it more than it saves.
# Off: on one source that uses them all it saves a third of the compile time,
# on one that uses little of them it costs more, and a whole cold sanitizer
# build with these sets took more processor time (62 against 55 minutes, the
# extra being the loading of the large precompiled files) than without.
option(MIVOR_PCH "Precompile the heavy third-party headers" OFF)

set(MIVOR_PCH_ASIO
    <asio/any_io_executor.hpp> <asio/awaitable.hpp> <asio/co_spawn.hpp> <asio/post.hpp>
    <asio/this_coro.hpp>)
set(MIVOR_PCH_JSON <nlohmann/json.hpp>)
# The generated messages, found through the proto target's SYSTEM include
# directory in the build tree.
set(MIVOR_PCH_PROTO
    <protocol/messages/dict.pb.h> <protocol/messages/info.pb.h>
    <protocol/messages/input_history.pb.h> <protocol/messages/long_task.pb.h>
    <protocol/messages/practice.pb.h> <protocol/messages/sync.pb.h>
    <protocol/messages/tts.pb.h>)
set(MIVOR_PCH_GTEST <gtest/gtest.h>)
set(MIVOR_PCH_GMOCK <gmock/gmock.h> <gtest/gtest.h>)
set(MIVOR_PCH_QT <QPointer> <QString> <QTimer> <QWidget>)
set(MIVOR_PCH_QCORO <QCoro/QCoroTask>)
set(MIVOR_PCH_QTEST <QTest>)

# mivor_precompile(<target> <header>...): precompiles the headers for the
# target's own sources (nothing is passed on to its users).
function(mivor_precompile target)
    if(MIVOR_PCH)
        target_precompile_headers(${target} PRIVATE ${ARGN})
    endif()
endfunction()
