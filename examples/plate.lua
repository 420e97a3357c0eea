-- A name plate: rounded frame from lines and arcs, a star as a closed polyline, a row of
-- dots at rising power, and a tilted scale of ticks. Units are millimetres; the head reaches
-- about 65 mm either way from the centre at 500 bits per millimetre, so the plate is centred.
setunits(units.millimeters)
image.translate(-40, -20)
laser.jumpspeed = 3000
laser.markspeed = 800
laser.markdelay = 80
laser.polydelay = 30

-- Frame, 80 x 40 with corners of radius 5.
local w, h, r = 80, 40, 5
image.line(r, 0, w - r, 0)
image.arc(w - r, r, r, -90, 90)
image.line(w, r, w, h - r)
image.arc(w - r, h - r, r, 0, 90)
image.line(w - r, h, r, h)
image.arc(r, h - r, r, 90, 90)
image.line(0, h - r, 0, r)
image.arc(r, r, r, 180, 90)

-- A five-pointed star at (20, 20).
local points = {}
for i = 0, 9 do
  local radius = (i % 2 == 0) and 10 or 4
  local a = math.rad(90 + i * 36)
  points[#points + 1] = 20 + radius * math.cos(a)
  points[#points + 1] = 20 + radius * math.sin(a)
  points[#points + 1] = 0
end
image.polyline3D(true, unpack(points))

-- Dots at rising power.
for i = 0, 9 do
  laser.power = 10 + i * 10
  image.dot(40 + i * 3.5, 30, 200 + i * 50)
end

-- A scale of ticks, tilted by 10 degrees about its start.
image.pushstate()
image.translate(40, 8)
image.rotate(10)
for i = 0, 20 do
  local len = (i % 5 == 0) and 6 or 3
  image.line(i * 1.5, 0, i * 1.5, len)
end
image.popstate()

report("Plate marked")
