-- Marking on the fly: a batch box with a row of bars, marked on parts that ride a conveyor
-- from left to right past the head. The hardware follows each part by its encoder:
-- Motf.CalFactor is the part's travel in bits per encoder count, Motf.Direction the way it
-- moves. Run with `--conveyor 100` (100 encoder counts per millisecond, here 100 mm/s) and the
-- preview shows where the beam goes while it follows the part; without the option the part
-- stands still and the box is marked as drawn.
setunits(units.millimeters)
laser.jumpspeed = 3000
laser.markspeed = 800
laser.markdelay = 80

Motf.Direction = Direction.LeftToRight
Motf.CalFactor = 0.5
Motf.Initialize()
Motf.Start()
-- The part's front edge reaches the field 2000 counts (2 mm) after the start.
Motf.WaitForCount(2000)

local x, y, w, h = -40, -6, 30, 12
image.line(x, y, x + w, y)
image.line(x + w, y, x + w, y + h)
image.line(x + w, y + h, x, y + h)
image.line(x, y + h, x, y)
for i = 1, 9 do
  local bar = (i % 3 == 0) and h - 2 or h - 5
  image.line(x + i * 3, y + 1, x + i * 3, y + bar)
end

-- Back to where the next part comes in.
Motf.ResetJump(-40, 0, 0, 10)
Motf.Finish()
report("Part marked")
