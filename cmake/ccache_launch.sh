#!/bin/sh
# Runs a compile through ccache; a precompiled header is looked up in depend
# mode. GCC skips a `#pragma once` header already in a precompiled header only
# when the header's bytes are the ones it was precompiled from, while
# ccache's preprocessor mode keys on the preprocessed text, blind to comments:
# after a change to a comment it served the old header's build, and every
# source using it failed with redefinitions. Depend mode keys on the bytes of
# every file the compiler read; this file joins the key, so that no result
# stored by an earlier lookup in preprocessor mode can answer.
# Usage: ccache_launch.sh <ccache> <compiler> <arguments>...
for arg in "$@"; do
  case "$arg" in
    c-header | c++-header)
      CCACHE_DEPEND=1
      CCACHE_EXTRAFILES="$0"
      export CCACHE_DEPEND CCACHE_EXTRAFILES
      break
      ;;
  esac
done
exec "$@"
