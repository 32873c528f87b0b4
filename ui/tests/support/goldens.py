"""Golden pictures for the offscreen picture checks: a picture is held against
the one checked in, a pixel counting as changed when a channel moves by more
than `fuzz`, and a small share of changed pixels allowed. With regold set the
golden picture is written anew instead."""

from pathlib import Path

from PIL import Image, ImageChops


def changed_pixels(a, b, fuzz):
    mask = None
    for channel in ImageChops.difference(a, b).split():
        over = channel.point(lambda v: 255 if v > fuzz else 0)
        mask = over if mask is None else ImageChops.lighter(mask, over)
    return sum(1 for v in mask.getdata() if v)


def against_golden(image, name, golden_dir: Path, out: Path, regold, fuzz=24, share=0.004):
    """Returns what is wrong with `image` against golden_dir/name.png, or None.
    A differing picture is kept as out/seen-name.png to look at."""
    golden = golden_dir / f"{name}.png"
    if regold:
        golden_dir.mkdir(parents=True, exist_ok=True)
        image.save(golden)
        return None
    if not golden.exists():
        return f"{golden} is missing: run once with DAVUD_REGOLD=1"
    expected = Image.open(golden).convert("RGB")
    seen = out / f"seen-{name}.png"
    if expected.size != image.size:
        image.save(seen)
        return f"{name}: {image.size} against the golden {expected.size}: the layout moved; this run's picture: {seen}"
    differ = changed_pixels(image, expected, fuzz)
    allowed = int(share * image.size[0] * image.size[1])
    if differ > allowed:
        image.save(seen)
        return f"{name}: {differ} pixels differ (allowed {allowed}); this run's picture: {seen}"
    return None
