-- A label with two symbols in a frame: a Code 128 and a DataMatrix, in millimetres. The head
-- reaches about 65 mm either way from the centre at 500 bits per millimetre. Try:
--   vantrel run examples/barcodes.lua --preview barcodes.svg --stats
--   vantrel verify examples/barcodes.lua
-- The fill lines lie 0.03 mm apart, as wide as a fibre laser's spot, so that each bar and module
-- is marked solid; with a gap wider than the spot verify finds them striped and unreadable.
setunits(units.millimeters)
laser.jumpspeed = 3000
laser.markspeed = 1000
laser.power = 70

-- Frame, 70 x 30, centred.
image.box(-35, -15, 70, 30, 0)

-- Code 128 on the left, automatic code set, filled by vertical serpentine lines.
local serial = barcodes.code128(code128.code128)
serial.text = "VT-2026-0042"
serial.x = -31
serial.y = -8
serial.width = 38
serial.height = 16
serial.linespace = 0.03
serial.hatchstyle = hatchstyle.verticalserpentine
image.barcode(serial)

-- DataMatrix on the right, growing past 10 x 10 as its text needs, filled by horizontal lines.
local lot = barcodes.datamatrix()
lot.text = "LOT 4711 / 2026-12-22"
lot.autoexpand = true
lot.x = 13
lot.y = -10
lot.height = 20
lot.linespace = 0.03
lot.hatchstyle = hatchstyle.horizontal
image.barcode(lot)

report("Barcodes marked: " .. serial.text .. ", " .. lot.text)
