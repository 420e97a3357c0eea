#!/usr/bin/python3
"""Writes the ezdxf part of the DXF corpus: one drawing per DXF version from R12 to R2018, made
by ezdxf (Debian's python3-ezdxf), so that the importer is tested on files that another DXF
library wrote. Run it here to remake them: /usr/bin/python3 make_ezdxf_corpus.py"""
import ezdxf

VERSIONS = ["R12", "R2000", "R2004", "R2007", "R2010", "R2013", "R2018"]

for version in VERSIONS:
    doc = ezdxf.new(version)
    doc.header["$INSUNITS"] = 4  # millimetres
    msp = doc.modelspace()
    msp.add_line((0, 0), (40, 0))
    msp.add_circle((10, 10), 5)
    msp.add_arc((30, 10), 6, 30, 210)
    msp.add_point((20, 25))
    msp.add_text("left out", dxfattribs={"height": 2}).set_placement((0, 30))
    block = doc.blocks.new("TICK")
    block.add_line((0, 0), (2, 0))
    block.add_circle((0, 0), 1)
    msp.add_blockref("TICK", (5, 40), dxfattribs={"xscale": 3, "yscale": 2, "rotation": 30})
    if version == "R12":
        msp.add_polyline2d([(0, 50), (10, 50), (10, 60)], close=True)
    else:
        msp.add_lwpolyline([(0, 50, 0, 0, 0.5), (10, 50), (10, 60)], format="xyseb", close=True)
        msp.add_ellipse((25, 55), major_axis=(8, 0), ratio=0.5, start_param=0, end_param=3.14159)
        msp.add_spline([(30, 40), (35, 48), (40, 42), (45, 50)])
    doc.saveas(f"ezdxf_{version}.dxf")
