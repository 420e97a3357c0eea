-- A nameplate as production marks it, in millimetres: a serial number that no other plate gets,
-- a week date code, the part number in filled lettering sized to fit the plate, and a DataMatrix
-- of the serial. Try it as a trial, which reads the counter without using a number up:
--   vantrel run examples/nameplate.lua --font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf \
--     --dry-run --preview nameplate.png
--   vantrel verify examples/nameplate.lua --font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
-- Without --dry-run every run takes the next number of the counter \Disk\nameplate.counter.
setunits(units.millimeters)
laser.jumpspeed = 3000
laser.markspeed = 800
laser.power = 60

-- The plate: 80 x 30, centred.
local left, right, bottom, top = -40, 40, -15, 15
image.box(left, bottom, right - left, top - bottom, 0)
directory.create([[\Disk]])  -- false when it is there already

-- The serial number: 1001, 1002, ... shared by every job and process on the controller.
local number = counter.next([[\Disk\nameplate.counter]], 1001)
serial = "VT-" .. number
week = datetime("[GG][WW]")  -- the ISO week date code, YYWW

-- The part number in solid letters: hatched 0.03 mm apart (a fibre laser's spot), outlined,
-- and as large as fits 44 mm: measured once at height 1, then scaled.
local part = text.horizontal()
part.font = "DejaVu Sans"
part.text = "PN 8841-B"
part.height = 1
local height = math.min(8, 44 / part.markedwidth)
part.height = height
part.fillspacing = 0.03
part.x = left + 4
part.y = top - 4 - height
image.text(part)

-- Two small lines below it: the serial and the date code (tags in square brackets).
local line = text.horizontal()
line.font = "DejaVu Sans"
line.height = 2.5
line.x = left + 4
line.text = "S/N [serial]"
line.y = bottom + 9
image.text(line)
line.text = "WK [week]"
line.y = bottom + 4
image.text(line)

-- The DataMatrix of the serial on the right.
local code = barcodes.datamatrix()
code.text = serial
code.autoexpand = true
code.x = right - 22
code.y = bottom + 5
code.height = 18
code.linespace = 0.03
code.hatchstyle = hatchstyle.horizontalserpentine
image.barcode(code)

report("Nameplate " .. serial .. ", week " .. week)
