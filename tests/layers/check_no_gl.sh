#!/bin/sh
# Fails when one of the given executables loads SDL, EGL, GL ES, FreeType or Bullet.
status=0
for exe in "$@"; do
  found=$(ldd "$exe" | grep -E 'libSDL2|libEGL|libGLES|libGL\.|libfreetype|libBullet|libLinearMath' || true)
  if [ -n "$found" ]; then
    echo "$exe links:"; echo "$found"; status=1
  else
    echo "$exe: no window, GL, font or physics library"
  fi
done
exit $status
