-- A rosette in a frame: twelve circles turned about the centre with the transform stack,
-- marked at 500 mm/s. Try:
--   vantrel run examples/rosette.lua --preview rosette.svg --stats
setunits(units.millimeters)
laser.jumpspeed = 2000
laser.markspeed = 500
laser.power = 60
laser.frequency = 30

image.box(-30, -30, 60, 60, 0)
for i = 1, 12 do
  image.pushstate()
  image.rotate(i * 30)
  image.circle(12, 0, 6)
  image.popstate()
end
image.dot(0, 0, 500)  -- a 500 microsecond dwell at the centre

-- The hardware answers the wait with event 16 once it has marked everything before it.
laser.waitforend()
report("Rosette marked")
