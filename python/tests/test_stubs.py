"""The type stubs describe the module as it is, and everything public in it
has a docstring."""

import ast
import inspect
import os

import marovin

STUBS = os.path.join(os.path.dirname(marovin.__file__), "__init__.pyi")


def stub_classes():
    """Each class of the stubs with the public names it declares."""
    with open(STUBS, encoding="utf-8") as stubs:
        tree = ast.parse(stubs.read())
    classes = {}
    for node in tree.body:
        if not isinstance(node, ast.ClassDef):
            continue
        names = set()
        for member in node.body:
            if isinstance(member, ast.FunctionDef):
                names.add(member.name)
            elif isinstance(member, ast.AnnAssign):
                names.add(member.target.id)
        classes[node.name] = {n for n in names if not n.startswith("_") or n in ("__enter__", "__exit__")}
    return classes


def runtime_names(cls):
    names = {n for n, _ in inspect.getmembers(cls) if not n.startswith("_")}
    return names | {n for n in ("__enter__", "__exit__") if hasattr(cls, n)}


def test_the_stubs_declare_every_public_class_and_member_and_nothing_else():
    stubs = stub_classes()
    public = {name for name in marovin.__all__ if inspect.isclass(getattr(marovin, name))}
    assert set(stubs) == public
    for name in public:
        assert stubs[name] == runtime_names(getattr(marovin, name)), name


def test_the_stubbed_signatures_take_the_arguments_the_module_takes():
    # Calling with the stubs' keyword names must reach the checks of values, not fail on the names.
    sender = marovin.Sender(host="127.0.0.1", port=9, packet_size=1500)
    try:
        touch = sender.add_cursor(x=0.5, y=0.5)
        sender.update_cursor(cursor=touch, x=0.5, y=0.5)
        marker = sender.add_object(symbol_id=1, x=0.5, y=0.5, angle=0.0)
        sender.update_object(object=marker, x=0.5, y=0.5, angle=1.0)
        blob = sender.add_blob(x=0.5, y=0.5, angle=0.0, width=0.1, height=0.1, area=0.01)
        sender.update_blob(blob=blob, x=0.5, y=0.5, angle=0.0, width=0.1, height=0.1, area=0.01)
        sender.remove_blob(blob=blob)
        sender.enable_periodic_messages(interval=1)
        sender.disable_periodic_messages()
        with sender.frame(time=None):
            sender.remove_cursor(cursor=touch)
    finally:
        sender.close()


def test_every_public_class_and_member_has_a_docstring():
    for name in marovin.__all__:
        value = getattr(marovin, name)
        if not inspect.isclass(value):
            continue
        assert (value.__doc__ or "").strip(), name
        for member, attribute in inspect.getmembers(value):
            if member.startswith("_"):
                continue
            assert (getattr(attribute, "__doc__", None) or "").strip(), f"{name}.{member}"
