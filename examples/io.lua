-- A part-marking cycle driven by the machine's I/O. Run it with the feeder showing part 10 on
-- the auxiliary inputs and the start button pressed 200 ms into the job:
--   vantrel run examples/io.lua --input 17=1 --input 19=1 --input 0=1@200
--
-- Writes and waits are queued with the marking: the hardware raises markinprogress, waits for
-- the start input, marks, and only then drops markinprogress again. Reads happen at once, when
-- the script reaches them.
setunits(units.millimeters)
laser.jumpspeed = 3000
laser.markspeed = 800

-- Tell the host which interlock tripped.
system.setinterlockhandler(function(name) report("Interlock tripped: " .. name) end)
interlocks.enable(pin.din.interlock1, true)
interlocks.masterenable = true

-- The part number comes from the eight low auxiliary inputs, set by the feeder.
local part = io.readport(port.auxiliaryin) % 256
report("Part " .. part .. ", laser digital port " .. io.readport(port.laserdigital))

io.writeanalog(port.analogout1, 2048)        -- half the exhaust fan's range
io.writedigital(pin.dout.markinprogress, 1)
io.waitforio(pin.din.startmark, trigger.edge.rising, 0, 0)

-- A square frame with a cross, 20 mm, centred.
image.box(-10, -10, 20, 20, 0)
image.line(-10, -10, 10, 10)
image.line(-10, 10, 10, -10)

io.writedigital(pin.dout.markinprogress, 0)
io.writedigital(pin.dout.auxiliary.out0, 1)  -- part done, to the feeder
