-- Translate first, then rotate: the origin moves to where the plate goes (along the field's
-- axes), and the rotation turns the plate's own axes about that point; everything drawn after it
-- in the plate's coordinates turns with it.
image.translate(10, 5)
image.rotate(30)
plate()
