-- The plate of the transform pictures: a 40 x 20 mm frame with a hole mark and a row of bars, in
-- its own coordinates (its lower left corner at 0, 0).
-- make_pictures.sh puts it in front of each picture's own lines.
setunits(units.millimeters)
laser.markspeed = 500
laser.jumpspeed = 2000

function frame() image.box(0, 0, 40, 20, 0) end
function hole() image.circle(8, 10, 3) end
function bars()
  for i = 0, 6 do image.line(20 + 2 * i, 5, 20 + 2 * i, 15) end
end
function plate() frame() hole() bars() end
-- A small cross at the field's origin, so that each picture shows where (0, 0) lies.
image.line(-2, 0, 2, 0)
image.line(0, -2, 0, 2)
