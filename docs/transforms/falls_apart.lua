-- Rotate first, then translate each part into place: image.translate moves along the field's
-- axes, not the turned ones, so the parts no longer sit where the plate has them.
image.rotate(30)
frame()
image.pushstate()
image.translate(8, 10)
image.circle(0, 0, 3)
image.popstate()
image.pushstate()
image.translate(20, 5)
for i = 0, 6 do image.line(2 * i, 0, 2 * i, 10) end
image.popstate()
