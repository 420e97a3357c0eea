-- A date stamp and a ring of text, in millimetres: a line of DejaVu Sans with the date and a
-- serial number filled in from its variable tags, and the single-stroke Hershey "rowmans" set
-- along a circle above it. The job's fonts come from the command line; try:
--   vantrel run examples/text.lua --font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf \
--     --font rowmans --preview text.svg
setunits(units.millimeters)
laser.jumpspeed = 3000
laser.markspeed = 600
laser.power = 60

-- Tags in square brackets: date tokens, and the global variables of the script.
serial = "VT-0042"
local stamp = text.horizontal()
stamp.font = "DejaVu Sans"
stamp.text = "[DD].[MM].[YYYY]  [serial]"
stamp.height = 4
stamp.x = -32
stamp.y = -20
image.text(stamp)

-- The same line, turned a little about its own start, without its tags expanded.
local raw = text.horizontal()
raw.font = "DejaVu Sans"
raw.text = "[serial]"
raw.evaluatevariabletags = false
raw.height = 2.5
raw.x = -32
raw.y = -28
raw.angle = 8
image.text(raw)

-- A ring over the top of a circle of 20 mm, read clockwise from the left, around a circle.
local ring = text.arc()
ring.font = "rowmans"
ring.text = "MARKED ON A RING"
ring.height = 4
ring.radius = 20
ring.centery = 8
ring.startangle = 175
ring.charactergap = 0.4
ring.clockwise = true
ring.align = arctextalign.baseline
image.text(ring)
image.circle(0, 8, 18)
